#include "include_extension/handlers/agent_link.h"

#include <utility>

#include "include_extension/handlers/request_handlers.h"

namespace qvext::handlers {
namespace {

// The feedback display as the message window drives it.
class feedback_link_t final : public ffagent_window::feedback_link_t {
 public:
  explicit feedback_link_t(std::shared_ptr<feedback_display_t> display) : display_(std::move(display)) {}
  void create(ffagent_window::window_handle_t target, ffagent_window::window_handle_t message_window,
              ffagent_window::icon_command_fn run_command) override {
    display_->create(target, message_window, std::move(run_command));
  }
  void destroy() override { display_->destroy(); }
  void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
    display_->on_browser_message(message, wparam, lparam);
  }
  void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) override {
    display_->on_finger_activity(wparam, lparam);
  }

 private:
  std::shared_ptr<feedback_display_t> display_;
};

// The handlers of the live message window, shared by the window (which creates and drops them)
// and the display (which asks them about fingers at each show).
struct live_handlers_t {
  std::shared_ptr<request_handlers_t> handlers;
};

// The one display every show goes through, the browser's activation and the Agent's requests
// alike: it asks the Agent about enrolled fingers first. It holds the handlers weakly, since the
// handlers hold it.
class fingers_refreshing_feedback_t final : public feedback_display_t {
 public:
  fingers_refreshing_feedback_t(std::shared_ptr<feedback_display_t> display, std::weak_ptr<live_handlers_t> live)
      : display_(std::move(display)), live_(std::move(live)) {}
  void create(std::uintptr_t top_level_window, std::uintptr_t message_window, icon_command_fn run_command) override {
    display_->create(top_level_window, message_window, std::move(run_command));
  }
  void destroy() override { display_->destroy(); }
  void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
    display_->on_browser_message(message, wparam, lparam);
  }
  void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) override {
    display_->on_finger_activity(wparam, lparam);
  }
  void hide() override { display_->hide(); }
  // Without a message window there is no Agent to ask.
  void show(const std::u16string& domain, feedback_mode mode) override {
    if (auto live = live_.lock()) {
      if (std::shared_ptr<request_handlers_t> handlers = live->handlers) handlers->refresh_has_fingers();
    }
    display_->show(domain, mode);
  }

 private:
  std::shared_ptr<feedback_display_t> display_;
  std::weak_ptr<live_handlers_t> live_;
};

class agent_message_window_t final : public message_window_t {
 public:
  // `services.feedback` is the display the handlers show through: the fingers-refreshing one.
  agent_message_window_t(std::shared_ptr<ffagent_window::window_system_t> windows, extension_services_t services,
                         std::shared_ptr<live_handlers_t> live)
      : windows_(std::move(windows)), services_(std::move(services)), live_(std::move(live)) {}
  // The handlers may outlive this object for the rest of a call that is under way (a page's
  // script dropped the component's last reference): from here on they keep no owner.
  ~agent_message_window_t() override {
    if (live_->handlers) live_->handlers->forget_owner();
  }

  bool alive() override { return live_->handlers && live_->handlers->window_alive(); }

  bool create(const handler_context_t& context) override {
    destroy();
    ffagent_window::ffcomm_t::links_t links{services_.channel, windows_,
                                            std::make_shared<feedback_link_t>(services_.feedback),
                                            services_.product_flags};
    live_->handlers = std::make_shared<request_handlers_t>(context, services_, std::move(links));
    return live_->handlers->create_window(context.top_level_window(), context.agent_window());
  }

  // A call under way in the handlers keeps them until it returns.
  void destroy() override {
    if (!live_->handlers) return;
    live_->handlers->destroy_window();
    live_->handlers->forget_owner();
    live_->handlers.reset();
  }

  void retry_announcement() override {
    if (live_->handlers) live_->handlers->retry_announcement();
  }

  // The handlers of the live window (tests reach the procedure through it).
  request_handlers_t* handlers() noexcept { return live_->handlers.get(); }

 private:
  std::shared_ptr<ffagent_window::window_system_t> windows_;
  extension_services_t services_;
  std::shared_ptr<live_handlers_t> live_;
};

}  // namespace

void install_agent_link(extension_services_t& services, std::shared_ptr<ffagent_window::window_system_t> windows) {
  services.fill_defaults();
  // The display is wrapped before the window takes its copy of the services, so that the
  // handlers' shows and the browser's go through the same fingers-refreshing display.
  auto live = std::make_shared<live_handlers_t>();
  services.feedback = std::make_shared<fingers_refreshing_feedback_t>(services.feedback, live);
  services.message_window = std::make_shared<agent_message_window_t>(std::move(windows), services, live);
}

fillin_starter_t fillin_starter(const extension_services_t& services) {
  std::weak_ptr<agent_message_window_t> window =
      std::dynamic_pointer_cast<agent_message_window_t>(services.message_window);
  return [window](nsISupports* document, const manifests::manifest& manifest, std::int32_t profile_index) {
    auto live = window.lock();
    request_handlers_t* handlers = live ? live->handlers() : nullptr;
    return handlers != nullptr && handlers->start_fillin(document, manifest, profile_index);
  };
}

}  // namespace qvext::handlers
