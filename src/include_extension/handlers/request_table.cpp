/*
 * Builds the dispatch table that maps the Agent's notices, its numbered action requests and the
 * icon's menu commands to handler calls. Each row holds a source, a code, a trace name (or none)
 * and a callable. The callables reach one of the handler objects named in `h`, split by job:
 * fill-in, training, preferences, feedback, presence and the icon display. The returned callbacks
 * keep references to those handlers, so the handlers must outlive the table.
 */
#include "include_extension/handlers/request_table.h"

#include "vocabulary/window_vocabulary.h"

namespace qvext::handlers {

// Each init-capture such as `&f = h.fillin` binds to the handler that the member refers to, not to
// `h`, so `h` itself may go away after this returns.
ffactions::qvagent_callbacks request_table(const request_handlers_t& h) {
  using ffactions::plain_row;
  using ffactions::record_row;
  using ffactions::request_source;
  using ffactions::request_row_t;
  // The three sources the codes are read against: Agent notices, numbered action requests and icon
  // menu commands.
  constexpr request_source notice = request_source::notice;
  constexpr request_source action = request_source::action_request;
  constexpr request_source command = request_source::icon_command;
  using enum vocabulary::menu_command;

  // Action requests use literal codes 1–5, notices use their named constants, and commands use
  // menu_command values. The uninitialized-notice row has a null callable.
  return ffactions::qvagent_callbacks({
      // The Agent's protocol, in its slot order.
      record_row<ffactions::fillin_request_t>(action, 1, "dofillin",
                                              [&f = h.fillin](auto& r) { f.on_fillin(r); }),
      record_row<ffactions::aborted_notice_t>(notice, ffactions::notice_request_aborted, "NOTICE::requestaborted",
                                              [&f = h.fillin](auto& r) { f.on_request_aborted(r); }),
      record_row<ffactions::version_notice_t>(notice, ffactions::notice_agent_version, "NOTICE::qvagentversion",
                                              [&p = h.presence](auto& r) { p.on_agent_version(r); }),
      record_row<ffactions::highlight_notice_t>(notice, ffactions::notice_highlight, "NOTICE::highlightID",
                                                [&f = h.fillin](auto& r) { f.on_highlight(r); }),
      record_row<ffactions::data_notice_t>(notice, ffactions::notice_send_data, "NOTICE::senddata",
                                           [&f = h.fillin](auto& r) { f.on_send_data(r); }),
      record_row<ffactions::check_request_t>(action, 2, "checklogin",
                                             [&f = h.fillin](auto& r) { f.on_check_logon(r); }),
      plain_row(action, 3, "starttraining", [&t = h.training] { t.on_start_training(); }),
      plain_row(action, 4, "cacheupdated", [&p = h.feedback] { p.on_cache_updated(); }),
      // Named in the trace, acted on by nobody.
      request_row_t{notice, ffactions::notice_uninitialized, "NOTICE::uninitialized", nullptr},
      // The sensor's activity goes to the icon, with the request's number as its lParam.
      request_row_t{action, 5, nullptr,
                    [&d = h.display](const ffactions::arrival_t& a) { d.on_finger_activity(a.argument, a.code); }},

      // The icon's menu and its double click.
      plain_row(command, menu_add_profile, nullptr, [&t = h.training] { t.on_add_profile(); }),
      plain_row(command, menu_edit_profile, nullptr, [&t = h.training] { t.on_edit_profile(); }),
      plain_row(command, menu_logon_manager, nullptr, [&p = h.preferences] { p.on_start_logon_manager(); }),
      plain_row(command, menu_dont_prompt_global, nullptr, [&p = h.preferences] { p.on_dont_prompt_train_global(); }),
      plain_row(command, menu_dont_prompt_local, nullptr, [&p = h.preferences] { p.on_dont_prompt_train_local(); }),
      plain_row(command, menu_icon_settings, nullptr, [&p = h.preferences] { p.on_show_icon_settings(); }),
      plain_row(command, menu_request_fillin, nullptr, [&f = h.fillin] { f.on_request_fillin(); }),
      plain_row(command, menu_train_with_password, nullptr, [&t = h.training] { t.on_train_with_password(); }),
      plain_row(command, menu_help, nullptr, [&p = h.preferences] { p.on_help(); }),
      plain_row(command, menu_dashboard, nullptr, [&p = h.preferences] { p.on_dashboard(); }),
      plain_row(command, menu_icon_double_click, "ICONMENUCOMMAND::mousestate_dblclk",
                [&f = h.fillin] { f.on_icon_double_click(); }),
  });
}

}  // namespace qvext::handlers
