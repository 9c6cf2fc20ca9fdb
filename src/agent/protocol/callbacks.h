// The two interfaces through which the Agent link reaches the component: the handler slots
// that the Agent's notices and action requests and the icon menu's commands end in, and the
// questions the message window asks about the active page. The slot order is the order of the
// Agent's protocol and never changes.
#pragma once

#include <string>

#include "agent/storage/message_records.h"
#include "vocabulary/window_vocabulary.h"

namespace ffactions {

class qvagent_callbacks {
 public:
  virtual ~qvagent_callbacks() = default;

  // The fill-in and check records are answered through the message window (at most once);
  // the handler gets them to reply with.
  virtual void on_fillin(fillin_request_t& request) = 0;                  // 0: action request 1
  virtual void on_request_aborted(const aborted_notice_t& notice) = 0;    // 1: notice 1
  virtual void on_agent_version(const version_notice_t& notice) = 0;      // 2: notice 2
  virtual void on_highlight(const highlight_notice_t& notice) = 0;        // 3: notice 3
  virtual void on_send_data(data_notice_t& notice) = 0;                   // 4: notice 4
  virtual void on_check_logon(check_request_t& request) = 0;              // 5: action request 2
  virtual void on_start_training() = 0;                                   // 6: action request 3
  virtual void on_cache_updated() = 0;                                    // 7: action request 4
  virtual void on_no_action() = 0;                                        // 8: nothing reaches it
  virtual void on_add_profile() = 0;                                      // 9: menu 29001
  virtual void on_edit_profile() = 0;                                     // 10: menu 29002
  virtual void on_start_logon_manager() = 0;                              // 11: menu 29003
  virtual void on_dont_prompt_train_global() = 0;                         // 12: menu 29005
  virtual void on_dont_prompt_train_local() = 0;                          // 13: menu 29006
  virtual void on_show_icon_settings() = 0;                               // 14: menu 29009
  virtual void on_request_fillin() = 0;                                   // 15: menu 29010
  virtual void on_train_with_password() = 0;                              // 16: menu 29012
  virtual void on_help() = 0;                                             // 17: menu 29007
};

}  // namespace ffactions

namespace ffagent_window {

using manifest_options_t = vocabulary::manifest_icon_options_t;

// Questions about the active page, answered from its cached page state.
class page_callbacks {
 public:
  virtual ~page_callbacks() = default;
  virtual bool thepage_is_trained() = 0;              // 0: at least one form recognised
  virtual bool thescreen_is_passwordchange() = 0;     // 1: an untrained password-change screen
  virtual bool thepage_is_goodforlogon() = 0;         // 2: the page holds a password control
  virtual manifest_options_t thepage_manifestoptions() = 0;  // 3
};

}  // namespace ffagent_window
