// The feedback icon as the tests see it: every call it was asked to make, in order, and what a
// test may look at afterwards (the command function the message window handed it, the window
// it was told to ask, the last icon choice). One fake for every test of the window's parts.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/window_handle.h"
#include "vocabulary/feedback_display.h"

namespace qvtest {

struct recording_display_t final : vocabulary::feedback_display_t {
  // Every call: "create <top level> message window <window>" (handles in hex), "destroy",
  // "browser <message> <wParam> <lParam>", "fingers <wParam> <lParam>", "hide",
  // "show <domain> mode <n>" followed by " icon [<key>|<location>]" when the form has a choice.
  std::vector<std::string> calls;
  bool create_throws = false;               // creation fails as when the feedback image is missing
  vocabulary::icon_command_fn run_command;  // what the icon's menu would call, until destroy
  platform::window_handle_t message_window = 0;  // the window the icon's menu would ask
  vocabulary::manifest_icon_options_t last_options;

  void create(std::uintptr_t top_level_window, std::uintptr_t window, vocabulary::icon_command_fn run) override {
    message_window = window;
    calls.push_back("create " + hex(top_level_window) + " message window " + hex(window));
    if (create_throws) throw std::runtime_error("no feedback image");
    run_command = std::move(run);
  }
  void destroy() override {
    calls.push_back("destroy");
    run_command = nullptr;
  }
  void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
    calls.push_back("browser " + std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam));
  }
  void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) override {
    calls.push_back("fingers " + std::to_string(wparam) + " " + std::to_string(lparam));
  }
  void hide() override { calls.push_back("hide"); }
  void show(const std::u16string& domain, vocabulary::feedback_mode mode,
            const vocabulary::manifest_icon_options_t& options) override {
    last_options = options;
    std::string text = "show " + platform::utf16_to_utf8(domain) + " mode " + std::to_string(int(mode));
    if (!options.icon_key.empty() || !options.icon_location.empty())
      text += " icon [" + options.icon_key + "|" + options.icon_location + "]";
    calls.push_back(std::move(text));
  }

  // The icon's life and what it showed: "create", "destroy", "hide", "show <mode>".
  std::vector<std::string> steps() const { return project(true); }
  // Only what it showed: "hide", "show <mode>".
  std::vector<std::string> shows() const { return project(false); }

  static std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
  }

 private:
  std::vector<std::string> project(bool with_life) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call == "hide") {
        out.push_back(call);
      } else if (call.rfind("show ", 0) == 0) {
        const std::size_t at = call.find(" mode ");
        out.push_back("show " + call.substr(at + 6, 1));
      } else if (with_life && (call == "destroy" || call.rfind("create ", 0) == 0)) {
        out.push_back(call == "destroy" ? call : "create");
      }
    }
    return out;
  }
};

}  // namespace qvtest
