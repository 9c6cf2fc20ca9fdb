// An ffcomm_t whose slots write down what reached them, with the records they got, and whose
// page queries answer what the test sets.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "agent/protocol/ffcomm.h"
#include "agent/protocol/protocol_fakes.h"
#include "platform/utf.h"

namespace qvtest {

inline std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

class recording_comm_t final : public ffagent_window::ffcomm_t {
 public:
  explicit recording_comm_t(links_t links) : ffcomm_t(std::move(links)) {}
  ~recording_comm_t() override {
    if (message_window() != 0) destroy_window();
  }

  std::vector<std::string> slots;  // "slot N" and the record each got
  bool trained = false, password_change = false, good_for_logon = false;
  std::function<void()> inside_slot;  // runs in every slot (to throw from one)

  void on_fillin(ffactions::fillin_request_t& r) override {
    note("slot 0 browser=" + hex(r.browser_window) + " reply=" + hex(r.reply_window) + " state=" +
         std::to_string(r.state) + " profile=" + std::to_string(r.profile_index));
  }
  void on_request_aborted(const ffactions::aborted_notice_t& n) override {
    note("slot 1 requestID=" + hex(n.request_id));
  }
  void on_agent_version(const ffactions::version_notice_t& n) override {
    note("slot 2 version=" + hex(std::uint32_t(n.version)));
  }
  void on_highlight(const ffactions::highlight_notice_t& n) override {
    note("slot 3 requestID=" + hex(n.request_id) + " accID=" + std::to_string(n.acc_id) +
         " highlightagent=" + std::to_string(n.highlight_agent));
  }
  void on_send_data(ffactions::data_notice_t& n) override {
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
    note(text);
  }
  void on_check_logon(ffactions::check_request_t& r) override {
    note("slot 5 browser=" + hex(r.browser_window) + " reply=" + hex(r.reply_window) + " state=" +
         std::to_string(r.state));
  }
  void on_start_training() override { note("slot 6"); }
  void on_cache_updated() override { note("slot 7"); }
  void on_no_action() override { note("slot 8"); }
  void on_add_profile() override { note("slot 9"); }
  void on_edit_profile() override { note("slot 10"); }
  void on_start_logon_manager() override { note("slot 11"); }
  void on_dont_prompt_train_global() override { note("slot 12"); }
  void on_dont_prompt_train_local() override { note("slot 13"); }
  void on_show_icon_settings() override { note("slot 14"); }
  void on_request_fillin() override { note("slot 15"); }
  void on_train_with_password() override { note("slot 16"); }
  void on_help() override { note("slot 17"); }

  bool thepage_is_trained() override { return trained; }
  bool thescreen_is_passwordchange() override { return password_change; }
  bool thepage_is_goodforlogon() override { return good_for_logon; }
  ffagent_window::manifest_options_t thepage_manifestoptions() override { return {}; }

 private:
  void note(std::string text) {
    slots.push_back(std::move(text));
    if (inside_slot) inside_slot();
  }
};

}  // namespace qvtest
