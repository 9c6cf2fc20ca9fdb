// A request table whose rows write down what reached them ("slot N" in the protocol's slot
// numbering, with the record each got), page queries that answer what the test sets, and a
// bundle that owns a sender and the ffcomm_t built over them and the test's seams.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/protocol/callbacks.h"
#include "agent/protocol/ffcomm.h"
#include "agent/protocol/protocol_fakes.h"
#include "agent/protocol/sender.h"
#include "agent/settings/product_flags.h"
#include "platform/utf.h"
#include "vocabulary/feedback_display.h"

namespace qvtest {

inline std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// The questions about the active page, answered as the test sets them.
struct fake_pages_t final : ffagent_window::page_callbacks {
  bool trained = false, password_change = false, good_for_logon = false;
  bool thepage_is_trained() override { return trained; }
  bool thescreen_is_passwordchange() override { return password_change; }
  bool thepage_is_goodforlogon() override { return good_for_logon; }
  ffagent_window::manifest_options_t thepage_manifestoptions() override { return {}; }
};

// The rows of the component's table (the same sources, codes and trace names), each noting its
// slot: 0 fill-in, 1 request aborted, 2 version, 3 highlight, 4 data, 5 check, 6 start training,
// 7 cache updated, 8 (nothing reaches it), 9-17 the icon's commands. The sensor's activity goes
// to the display and the dashboard is relayed to the Agent, as the component's rows do; the
// double click decides by the page as the component's fill-in handler does. `extra_rows` come
// after these.
class recording_table_t {
 public:
  recording_table_t(ffagent_window::agent_sender_t& sender, vocabulary::feedback_display_t& display,
                    std::vector<ffactions::request_row_t> extra_rows = {})
      : requests_(rows(sender, display, std::move(extra_rows))) {}
  recording_table_t(const recording_table_t&) = delete;
  recording_table_t& operator=(const recording_table_t&) = delete;

  std::vector<std::string> slots;     // "slot N" and the record each got
  std::function<void()> inside_slot;  // runs in every slot (to throw from one, or drop the owner)
  fake_pages_t pages;

  const ffactions::qvagent_callbacks& requests() const noexcept { return requests_; }

  void note(std::string text) {
    slots.push_back(std::move(text));
    if (inside_slot) inside_slot();
  }

 private:
  std::vector<ffactions::request_row_t> rows(ffagent_window::agent_sender_t& sender,
                                             vocabulary::feedback_display_t& display,
                                             std::vector<ffactions::request_row_t> extra_rows) {
    using ffactions::plain_row;
    using ffactions::record_row;
    using ffactions::request_row_t;
    using ffactions::request_source;
    constexpr request_source notice = request_source::notice;
    constexpr request_source action = request_source::action_request;
    constexpr request_source command = request_source::icon_command;
    using enum vocabulary::menu_command;
    auto slot = [this](const char* text) { return [this, text] { note(text); }; };

    std::vector<request_row_t> table = {
        record_row<ffactions::fillin_request_t>(action, 1, "dofillin", [this](ffactions::fillin_request_t& r) {
          note("slot 0 browser=" + hex(r.browser_window) + " reply=" + hex(r.reply_window) +
               " state=" + std::to_string(r.state) + " profile=" + std::to_string(r.profile_index));
        }),
        record_row<ffactions::aborted_notice_t>(notice, ffactions::notice_request_aborted, "NOTICE::requestaborted",
                                                [this](const ffactions::aborted_notice_t& n) {
                                                  note("slot 1 requestID=" + hex(n.request_id));
                                                }),
        record_row<ffactions::version_notice_t>(notice, ffactions::notice_agent_version, "NOTICE::qvagentversion",
                                                [this](const ffactions::version_notice_t& n) {
                                                  note("slot 2 version=" + hex(std::uint32_t(n.version)));
                                                }),
        record_row<ffactions::highlight_notice_t>(
            notice, ffactions::notice_highlight, "NOTICE::highlightID", [this](const ffactions::highlight_notice_t& n) {
              note("slot 3 requestID=" + hex(n.request_id) + " accID=" + std::to_string(n.acc_id) +
                   " highlightagent=" + std::to_string(n.highlight_agent));
            }),
        record_row<ffactions::data_notice_t>(notice, ffactions::notice_send_data, "NOTICE::senddata",
                                             [this](ffactions::data_notice_t& n) { note(data_text(n)); }),
        record_row<ffactions::check_request_t>(action, 2, "checklogin", [this](ffactions::check_request_t& r) {
          note("slot 5 browser=" + hex(r.browser_window) + " reply=" + hex(r.reply_window) +
               " state=" + std::to_string(r.state));
        }),
        plain_row(action, 3, "starttraining", slot("slot 6")),
        plain_row(action, 4, "cacheupdated", slot("slot 7")),
        request_row_t{notice, ffactions::notice_uninitialized, "NOTICE::uninitialized", nullptr},
        request_row_t{action, 5, nullptr,
                      [&display](const ffactions::arrival_t& a) { display.on_finger_activity(a.argument, a.code); }},

        plain_row(command, menu_add_profile, nullptr, slot("slot 9")),
        plain_row(command, menu_edit_profile, nullptr, slot("slot 10")),
        plain_row(command, menu_logon_manager, nullptr, slot("slot 11")),
        plain_row(command, menu_dont_prompt_global, nullptr, slot("slot 12")),
        plain_row(command, menu_dont_prompt_local, nullptr, slot("slot 13")),
        plain_row(command, menu_icon_settings, nullptr, slot("slot 14")),
        plain_row(command, menu_request_fillin, nullptr, slot("slot 15")),
        plain_row(command, menu_train_with_password, nullptr, slot("slot 16")),
        plain_row(command, menu_help, nullptr, slot("slot 17")),
        plain_row(command, menu_dashboard, nullptr,
                  [&sender] {
                    (void)sender.relay_to_agent(sender.messages().spawn_dashboard, std::uint32_t(sender.target()), 0);
                  }),
        plain_row(command, menu_icon_double_click, "ICONMENUCOMMAND::mousestate_dblclk",
                  [this] {
                    if (pages.thepage_is_trained()) {
                      note("slot 15");
                    } else if (pages.thescreen_is_passwordchange()) {
                      note("slot 16");
                    } else {
                      note("slot 6");
                    }
                  }),
    };
    for (request_row_t& row : extra_rows) table.push_back(std::move(row));
    return table;
  }

  static std::string data_text(const ffactions::data_notice_t& n) {
    std::string text = "slot 4 requestID=" + hex(n.request_id) + " manifest=" + platform::utf16_to_utf8(n.manifest_xml) +
                       " changepassword=" + std::to_string(n.is_change_password_profile) +
                       " operation=" + std::to_string(n.data.operation) +
                       " profileindex=" + std::to_string(n.data.profile_index) +
                       " profilename=" + platform::utf16_to_utf8(n.data.profile_name) +
                       " formindex=" + std::to_string(n.data.form_index) + " qlwocred=" + std::to_string(n.data.qlwocred) +
                       " items=" + std::to_string(n.data.items.size());
    for (const auto& item : n.data.items) {
      text += " [" + platform::utf16_to_utf8(item.displayname) + "=" + platform::utf16_to_utf8(item.value.view()) +
              " " + item.dbname + " " + std::to_string(item.memid) + "]";
    }
    return text;
  }

  ffactions::qvagent_callbacks requests_;
};

// One browser window's protocol over the test's seams: the sender, the recording table and the
// ffcomm_t, built in that order (the protocol goes first, taking its window with it). `hold_owner`
// is what every call into the protocol holds (null: nothing).
class recording_comm_t {
 public:
  recording_comm_t(agent_channel::channel_t& channel, ffagent_window::window_system_t& windows,
                   vocabulary::feedback_display_t& feedback, std::vector<ffactions::request_row_t> extra_rows = {},
                   std::function<std::shared_ptr<void>()> hold_owner = nullptr)
      : sender(channel, windows),
        table(sender, feedback, std::move(extra_rows)),
        protocol({channel, windows, sender, feedback, table.requests(), table.pages, flags, std::move(hold_owner)}) {}
  recording_comm_t(const recording_comm_t&) = delete;
  recording_comm_t& operator=(const recording_comm_t&) = delete;

  agent_settings::product_flags_t flags;  // what the protocol reads for the menu's state word
  ffagent_window::agent_sender_t sender;
  recording_table_t table;
  ffagent_window::ffcomm_t protocol;
};

}  // namespace qvtest
