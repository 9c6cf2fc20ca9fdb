/*
 * Runs the component's hidden message window for one browser window. create_window connects the
 * sender, registers and creates the window, starts the feedback display, sets the browser window's
 * properties and announces it to the Agent; destroy_window undoes these steps. The window
 * procedure takes the hook's forwarded messages, reads each record from the sender's memory or
 * from window properties, and sends browser messages to the feedback display and the Agent's
 * notices and action requests through the request table. closing_ stops all handling during
 * teardown, and a hold from hold_owner is kept for the length of each call into handlers.
 */
#include "agent/protocol/ffcomm.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "agent/storage/message_codec.h"
#include "tracecore/guard.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace ffagent_window {
namespace {

using ffactions::request_source;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

constexpr tracecore::status_t kUnexpected = 0x8000FFFFu;
constexpr tracecore::status_t kAccessDenied = 0x80070005u;

}  // namespace

// Starts with the trained and fingers bits set and clears each as the page and the enrolment say.
// Personal mode wins over the managed cases, so at most one of the two bits is set, and the
// password-change bit is added only for an untrained page. Example: personal mode, trained, no
// fingers gives personal | trained | always.
std::uint32_t menu_state_word(const agent_settings::product_flags_t& flags, bool trained, bool fingers,
                              bool password_change) noexcept {
  using bits = vocabulary::menu_state_bit;
  std::uint32_t word = bits::state_page_trained | bits::state_fingers_enrolled;
  if (flags.personal_mode) {
    word |= bits::state_personal_mode;
  } else if (flags.pro_with_workgroup || flags.managed_installation() || flags.kiosk_logon) {
    word |= bits::state_managed;
  }
  if (!trained) {
    word &= ~std::uint32_t(bits::state_page_trained);
    if (password_change) word |= bits::state_password_change;
  }
  if (!fingers) word &= ~std::uint32_t(bits::state_fingers_enrolled);
  // state_always is set in every word returned.
  return word | bits::state_always;
}

ffcomm_t::ffcomm_t(parts_t parts) : parts_(std::move(parts)) {}

ffcomm_t::~ffcomm_t() {
  // A window left behind would keep calling an object that is gone.
  if (message_window_ != 0) destroy_window();
}

// Null when no hold_owner was given; callers keep the pointer for the length of a call, so what it
// shares stays alive while handlers run.
std::shared_ptr<void> ffcomm_t::hold_for_call() { return parts_.hold_owner ? parts_.hold_owner() : nullptr; }

// --- Creating and destroying the window -------------------------------------------------------

bool ffcomm_t::create_window(window_handle_t target, window_handle_t agent_window) noexcept {
  QV_SCOPE("ffwin::createwindow");
  window_system_t& windows = parts_.windows;
  try {
    // agent_window_ and the sender's connection are set before the checks and are not undone when
    // creation fails below.
    agent_window_ = agent_window;
    parts_.sender.connect(target, agent_window);
    // A dead Agent window ends creation through the exception path, traced by the first catch.
    if (!windows.is_window(agent_window_)) throw tracecore::com_error(kUnexpected);
    if (!windows.register_class()) {
      QV_TRACE_ERROR("cannot regclass", tracecore::status_from_last_error(windows.last_error()));
      return false;
    }
    // target_ is kept even when creating the window fails, and destroy_window then removes its
    // properties.
    target_ = target;
    window_handle_t created = windows.create_message_window(*this);
    if (created == 0) {
      std::uint32_t error = windows.last_error();
      std::string text = "cannot create fb for " + windows.describe(target_);
      QV_TRACE_ERROR(text.c_str(), tracecore::status_from_last_error(error));
      return false;
    }
    // message_window_ is set only after the window exists; the destructor tests it to decide
    // whether to tear down.
    message_window_ = created;
    // The icon's commands come back through run_icon_command; the menu-command message posted to
    // the window is refused in the window procedure.
    parts_.feedback.create(target_, message_window_, [this](std::int32_t command) { run_icon_command(command); });
    // Failing to set the loaded property is traced but does not stop creation; the client
    // property's result is not checked.
    if (!windows.set_property(target_, kHookLoadedProperty, 1)) {
      QV_TRACE_ERROR("setHKLOADED", tracecore::status_from_last_error(windows.last_error()));
    }
    (void)windows.set_property(target_, kClientProperty, message_window_);

    (void)announce();
    // A failed announcement does not fail creation; retry_announcement can try it again.
    QV_TRACE(QV_LEVEL(02) "window created. all done.");
    return true;
  } catch (const tracecore::com_error& e) {
    QV_TRACE_ERROR("exception", e.status());
  } catch (const std::exception& e) {
    QV_TRACE_ERROR("exception", tracecore::status_failure);
    QV_TRACE("%s", e.what());
  } catch (...) {
    QV_TRACE_ERROR("exception", tracecore::status_failure);
  }
  return false;
}

void ffcomm_t::destroy_window() noexcept {
  QV_SCOPE("ffwin::destroy_window");
  // From here on, nothing that arrives while the window and the display go is acted on.
  closing_ = true;
  // Window and display teardown run inside tracecore::guarded, and the sender is disconnected and
  // the flags are reset after it.
  tracecore::guarded([&] {
    window_system_t& windows = parts_.windows;
    // Properties can exist only where create_window got as far as setting target_.
    if (target_ != 0) {
      windows.remove_property(target_, kHookLoadedProperty);
      windows.remove_property(target_, kClientProperty);
    }
    parts_.feedback.destroy();
    if (windows.is_window(message_window_)) windows.destroy_window(message_window_);
    message_window_ = 0;
    QV_TRACE(QV_LEVEL(02) "destroyed");
  });
  parts_.sender.disconnect();
  announced_ = false;
  // closing_ is cleared at the end, so create_window can be called again on the same object.
  closing_ = false;
}

bool ffcomm_t::window_alive() { return parts_.windows.is_window(message_window_); }

// Sends the browser window as a reply_window block; announced_ records the result for
// retry_announcement.
bool ffcomm_t::announce() {
  CInMemStorage announcement;
  ffactions::encode(ffactions::reply_window_t{target_}, announcement);
  announced_ = parts_.sender.send_block(announcement, ffactions::block_reply_window);
  return announced_;
}

void ffcomm_t::retry_announcement() {
  // Nothing is done once announced, during teardown, or while either window is gone.
  if (announced_ || closing_ || !window_alive() || !parts_.windows.is_window(agent_window_)) return;
  QV_SCOPE("ffwin::announce");
  const std::shared_ptr<void> hold = hold_for_call();
  (void)announce();
}

// --- The window procedure ---------------------------------------------------------------------

std::intptr_t ffcomm_t::window_procedure(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  window_system_t& windows = parts_.windows;
  const registered_messages_t& m = windows.messages();
  // Create and destroy are answered before the closing check and without taking the hold.
  if (message == wm::create || message == wm::destroy) {
    QV_TRACE("ffwinproc");
    return 0;
  }
  // During teardown every message goes to the default procedure.
  if (closing_) return windows.default_procedure(message_window_, message, wparam, lparam);
  const std::shared_ptr<void> hold = hold_for_call();
  if (message == m.hook_ffwm) {
    forwarded_t forwarded;
    if (read_forwarded(lparam, forwarded)) dispatch(forwarded);
    return 0;
  }
  if (message == m.menu_command) {
    // A posted message names no sender: the icon runs its commands itself, and this message
    // comes from someone else (it could write settings or start a fill-in).
    char text[96];
    std::snprintf(text, sizeof text, "QV_FBICONMENU_COMMAND %d refused: icon commands come from the icon",
                  int(lparam));
    QV_TRACE_ERROR(text, kAccessDenied);
    return 0;
  }
  if (message == m.menu_request) {
    // Only these two menu questions are answered; any other lParam gives 0.
    if (lparam == kMenuRequestStateWord) return std::intptr_t(menu_state_word());
    if (lparam == kMenuRequestPageTrained) return parts_.pages.thepage_is_trained() ? 1 : 0;
    return 0;
  }
  // Everything else is traced in the alien category; the quiet category leaves out the frequent
  // WM_SETCURSOR and WM_NCHITTEST.
  QV_TRACE_CAT(tracecore::cat_fbwin_alien, "agntproc msg = 0x%04X, wParam = 0x%X, lParam = 0x%X", unsigned(message),
               unsigned(wparam), unsigned(lparam));
  if (message != wm::setcursor && message != wm::nchittest) {
    QV_TRACE_CAT(tracecore::cat_fbwin_alien_quiet, "agntproc msg = 0x%04X, wParam = 0x%X, lParam = 0x%X",
                 unsigned(message), unsigned(wparam), unsigned(lparam));
  }
  return windows.default_procedure(message_window_, message, wparam, lparam);
}

// A non-null lParam points to four 32-bit words (window, message, wParam, lParam) in the sender's
// memory; a null lParam means the hook left them in four properties of the message window, each
// cut to 32 bits, and from_this_thread is not set.
bool ffcomm_t::read_forwarded(std::intptr_t lparam, forwarded_t& out) {
  window_system_t& windows = parts_.windows;
  if (lparam != 0) {
    // The record lives in the sender's memory for the duration of the sent message: only a
    // sender on this thread (the Agent's hook inside the browser) has memory here. A pointer
    // from another thread or process could point anywhere, and reading it could end the
    // browser.
    if (!windows.sent_from_this_thread()) {
      QV_TRACE_ERROR("WM_QV_HOOK_FFWM: record from another thread or process refused", kAccessDenied);
      return false;
    }
    std::uint32_t words[4];
    // memcpy copies the four words without relying on the pointer's alignment.
    std::memcpy(words, reinterpret_cast<const void*>(lparam), sizeof words);
    out.message = {words[0], words[1], words[2], words[3]};
    out.from_this_thread = true;
    return true;
  }
  out.message.window = std::uint32_t(windows.get_property(message_window_, kForwardedProperties[0]));
  out.message.message = std::uint32_t(windows.get_property(message_window_, kForwardedProperties[1]));
  out.message.wparam = std::uint32_t(windows.get_property(message_window_, kForwardedProperties[2]));
  out.message.lparam = std::uint32_t(windows.get_property(message_window_, kForwardedProperties[3]));
  return true;
}

void ffcomm_t::dispatch(const forwarded_t& forwarded) {
  const registered_messages_t& m = parts_.windows.messages();
  const forwarded_message_t& f = forwarded.message;
  // Browser window messages reach the feedback display only when they name the browser window this
  // object serves; those for other windows are dropped.
  if (f.message == wm::activate || f.message == wm::showwindow || f.message == wm::windowposchanged) {
    if (ffactions::window_from_int(std::int32_t(f.window)) == target_) {
      // The lParam of WM_WINDOWPOSCHANGED points to the new place. It can be read only when the
      // record came from this thread, and only where its 32 bits hold a whole address: the
      // window properties can be set by anyone.
      const bool pointer_usable = forwarded.from_this_thread && sizeof(void*) == sizeof(std::uint32_t);
      // Example: WM_WINDOWPOSCHANGED read from properties, or in a 64-bit build, reaches the
      // display with lParam 0; other messages keep their 32-bit lParam, sign-extended.
      const std::intptr_t lparam =
          f.message == wm::windowposchanged && !pointer_usable ? 0 : std::intptr_t(std::int32_t(f.lparam));
      parts_.feedback.on_browser_message(f.message, f.wparam, lparam);
    }
    return;
  }
  if (f.message == m.agent_request) {
    // The notice number travels in the forwarded wParam.
    on_agent_request(std::int32_t(f.wparam));
    return;
  }
  if (f.message == m.action_request) {
    on_action_request(f.wparam, std::intptr_t(std::int32_t(f.lparam)));
  }
}

void ffcomm_t::on_agent_request(std::int32_t notice) {
  QV_TRACE("ZEMMESSAGE::WM::qvagentrequest");
  // Held only for this notice; it may carry credentials and wipes itself when it goes.
  agent_channel::received_block_t block = parts_.channel.read_block_from_agent();
  const ffactions::request_row_t* row = parts_.requests.find(request_source::notice, notice);
  QV_TRACE("%s", row && row->trace_name ? row->trace_name : "unknown NOTICE");
  // The arrival's span points into block, which lives until the handler returns and is then wiped.
  if (row && row->handler) row->handler(ffactions::arrival_t{notice, 0, block.bytes(), target_});
  block.wipe();
}

void ffcomm_t::on_action_request(std::uint32_t argument, std::intptr_t request) {
  QV_TRACE("ffwinproc::WM::actionrequest");
  // A request that does not fit in 32 bits matches no row rather than being cut to one:
  // 0x100000005 is not taken as 5.
  const ffactions::request_row_t* row =
      request == std::intptr_t(std::int32_t(request))
          ? parts_.requests.find(request_source::action_request, std::int32_t(request))
          : nullptr;
  // An unknown action request is not traced.
  if (!row) return;
  if (row->trace_name) QV_TRACE("ZEMMESSAGE::%s()", row->trace_name);
  if (row->handler) row->handler(ffactions::arrival_t{std::int32_t(request), argument, {}, target_});
}

void ffcomm_t::run_icon_command(std::int32_t command) {
  QV_SCOPE("ffwin::windowproc");
  // The icon calls in directly, so closing_ is checked here as the window procedure checks it.
  if (closing_) return;
  const std::shared_ptr<void> hold = hold_for_call();
  const ffactions::request_row_t* row = parts_.requests.find(request_source::icon_command, command);
  if (!row) return;  // 29004 and anything unknown
  if (row->trace_name) QV_TRACE("%s", row->trace_name);
  if (row->handler) row->handler(ffactions::arrival_t{command, 0, {}, target_});
}

std::uint32_t ffcomm_t::menu_state_word() {
  bool trained = parts_.pages.thepage_is_trained();
  // Only an untrained page can be a password-change screen worth offering.
  bool password_change = !trained && parts_.pages.thescreen_is_passwordchange();
  // Whether fingers are enrolled comes from the sender.
  return ffagent_window::menu_state_word(parts_.flags, trained, parts_.sender.has_fingers(), password_change);
}

}  // namespace ffagent_window
