#include "agent/protocol/ffcomm.h"

#include <atomic>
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

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using serialization::StorageNamed::InMemStorageSpace::read_error;

constexpr tracecore::status_t kUnexpected = 0x8000FFFFu;
constexpr tracecore::status_t kAccessDenied = 0x80070005u;
constexpr tracecore::status_t kTimeout = 0x800705B4u;

// The Agent's window gave no answer in time: an error the first time in the process, an
// ordinary line afterwards, as for a missing Agent.
std::atomic<bool> g_fingers_silent_reported{false};

// A notice's record filled from the block the Agent left: the record's initial values stay
// when the block cannot be read whole.
// A missing block was traced by the channel; a malformed one is traced here.
bool read_notice(std::span<const std::uint8_t> block, CInMemStorage& storage) {
  if (block.empty()) return false;
  read_error why = ffactions::read_block(block, storage);
  if (why == read_error::none) return true;
  std::string text = std::string("bad block from the Agent: ") +
                     serialization::StorageNamed::InMemStorageSpace::read_error_text(why);
  QV_TRACE_ERROR(text.c_str(), tracecore::status_failure);
  return false;
}

template <class Record>
void fill_notice(std::span<const std::uint8_t> block, Record& record) {
  CInMemStorage storage;
  if (read_notice(block, storage)) ffactions::decode(storage, record);
}

// A data notice is acted on only whole: a block that is malformed or cut short could otherwise
// fill part of a profile, or submit a form with a field left empty.
bool fill_notice(std::span<const std::uint8_t> block, ffactions::data_notice_t& record) {
  CInMemStorage storage;
  if (!read_notice(block, storage)) return false;
  ffactions::decode_error why = ffactions::decode(storage, record);
  if (why != ffactions::decode_error::none) {
    QV_TRACE_ERROR(ffactions::decode_error_text(why), tracecore::status_failure);
    return false;
  }
  return true;
}

}  // namespace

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
  return word | bits::state_always;
}

const char* notice_name(std::int32_t notice) noexcept {
  switch (notice) {
    case ffactions::notice_uninitialized: return "NOTICE::uninitialized";
    case ffactions::notice_request_aborted: return "NOTICE::requestaborted";
    case ffactions::notice_agent_version: return "NOTICE::qvagentversion";
    case ffactions::notice_highlight: return "NOTICE::highlightID";
    case ffactions::notice_send_data: return "NOTICE::senddata";
    default: return "unknown NOTICE";
  }
}

const char* action_request_name(std::intptr_t request) noexcept {
  static constexpr const char* kNames[] = {"uninit",          "dofillin",           "checklogin",
                                           "starttraining",   "cacheupdated",       "fingeractivity",
                                           "dontshowpretrained", "showpretrainedicon", "updatedotpstate",
                                           "updatedotpvalue"};
  if (request < 0 || request >= std::intptr_t(std::size(kNames))) return nullptr;
  return kNames[request];
}

ffcomm_t::ffcomm_t(links_t links) : links_(std::move(links)) {}

ffcomm_t::~ffcomm_t() {
  // A window left behind would keep calling an object that is gone.
  if (message_window_ != 0) destroy_window();
}

// --- Creating and destroying the window -------------------------------------------------------

bool ffcomm_t::create_window(window_handle_t target, window_handle_t agent_window) noexcept {
  QV_SCOPE("ffwin::createwindow");
  try {
    agent_window_ = agent_window;
    if (!windows().is_window(agent_window_)) throw tracecore::com_error(kUnexpected);
    if (!windows().register_class()) {
      QV_TRACE_ERROR("cannot regclass", tracecore::status_from_last_error(windows().last_error()));
      return false;
    }
    target_ = target;
    window_handle_t created = windows().create_message_window(*this);
    if (created == 0) {
      std::uint32_t error = windows().last_error();
      std::string text = "cannot create fb for " + windows().describe(target_);
      QV_TRACE_ERROR(text.c_str(), tracecore::status_from_last_error(error));
      return false;
    }
    message_window_ = created;
    links_.feedback->create(target_, message_window_, [this](std::int32_t command) { run_icon_command(command); });
    if (!windows().set_property(target_, kHookLoadedProperty, 1)) {
      QV_TRACE_ERROR("setHKLOADED", tracecore::status_from_last_error(windows().last_error()));
    }
    (void)windows().set_property(target_, kClientProperty, message_window_);

    (void)announce();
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
  tracecore::guarded([&] {
    if (target_ != 0) {
      windows().remove_property(target_, kHookLoadedProperty);
      windows().remove_property(target_, kClientProperty);
    }
    links_.feedback->destroy();
    if (windows().is_window(message_window_)) windows().destroy_window(message_window_);
    message_window_ = 0;
    QV_TRACE(QV_LEVEL(02) "destroyed");
  });
  closing_ = false;
}

bool ffcomm_t::window_alive() { return windows().is_window(message_window_); }

bool ffcomm_t::announce() {
  CInMemStorage announcement;
  ffactions::encode(ffactions::reply_window_t{target_}, announcement);
  announced_ = send_block(announcement, ffactions::block_reply_window);
  return announced_;
}

void ffcomm_t::retry_announcement() {
  if (announced_ || closing_ || !window_alive() || !windows().is_window(agent_window_)) return;
  QV_SCOPE("ffwin::announce");
  const call_hold_t hold = hold_for_call();
  (void)announce();
}

ffcomm_t::call_hold_t ffcomm_t::hold_for_call() {
  call_hold_t hold;
  hold.self = weak_from_this().lock();
  hold.owner = hold_owner();
  return hold;
}

// --- The window procedure ---------------------------------------------------------------------

std::intptr_t ffcomm_t::window_procedure(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  const registered_messages_t& m = windows().messages();
  if (message == wm::create || message == wm::destroy) {
    QV_TRACE("ffwinproc");
    return 0;
  }
  if (closing_) return windows().default_procedure(message_window_, message, wparam, lparam);
  const call_hold_t hold = hold_for_call();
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
    if (lparam == kMenuRequestStateWord) return std::intptr_t(menu_state_word());
    if (lparam == kMenuRequestPageTrained) return thepage_is_trained() ? 1 : 0;
    return 0;
  }
  QV_TRACE_CAT(tracecore::cat_fbwin_alien, "agntproc msg = 0x%04X, wParam = 0x%X, lParam = 0x%X", unsigned(message),
               unsigned(wparam), unsigned(lparam));
  if (message != wm::setcursor && message != wm::nchittest) {
    QV_TRACE_CAT(tracecore::cat_fbwin_alien_quiet, "agntproc msg = 0x%04X, wParam = 0x%X, lParam = 0x%X",
                 unsigned(message), unsigned(wparam), unsigned(lparam));
  }
  return windows().default_procedure(message_window_, message, wparam, lparam);
}

bool ffcomm_t::read_forwarded(std::intptr_t lparam, forwarded_t& out) {
  if (lparam != 0) {
    // The record lives in the sender's memory for the duration of the sent message: only a
    // sender on this thread (the Agent's hook inside the browser) has memory here. A pointer
    // from another thread or process could point anywhere, and reading it could end the
    // browser.
    if (!windows().sent_from_this_thread()) {
      QV_TRACE_ERROR("WM_QV_HOOK_FFWM: record from another thread or process refused", kAccessDenied);
      return false;
    }
    std::uint32_t words[4];
    std::memcpy(words, reinterpret_cast<const void*>(lparam), sizeof words);
    out.message = {words[0], words[1], words[2], words[3]};
    out.from_this_thread = true;
    return true;
  }
  out.message.window = std::uint32_t(windows().get_property(message_window_, kForwardedProperties[0]));
  out.message.message = std::uint32_t(windows().get_property(message_window_, kForwardedProperties[1]));
  out.message.wparam = std::uint32_t(windows().get_property(message_window_, kForwardedProperties[2]));
  out.message.lparam = std::uint32_t(windows().get_property(message_window_, kForwardedProperties[3]));
  return true;
}

void ffcomm_t::dispatch(const forwarded_t& forwarded) {
  const registered_messages_t& m = windows().messages();
  const forwarded_message_t& f = forwarded.message;
  if (f.message == wm::activate || f.message == wm::showwindow || f.message == wm::windowposchanged) {
    if (ffactions::window_from_int(std::int32_t(f.window)) == target_) {
      // The lParam of WM_WINDOWPOSCHANGED points to the new place. It can be read only when the
      // record came from this thread, and only where its 32 bits hold a whole address: the
      // window properties can be set by anyone.
      const bool pointer_usable = forwarded.from_this_thread && sizeof(void*) == sizeof(std::uint32_t);
      const std::intptr_t lparam =
          f.message == wm::windowposchanged && !pointer_usable ? 0 : std::intptr_t(std::int32_t(f.lparam));
      links_.feedback->on_browser_message(f.message, f.wparam, lparam);
    }
    return;
  }
  if (f.message == m.agent_request) {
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
  agent_channel::received_block_t block = channel().read_block_from_agent();
  QV_TRACE("%s", notice_name(notice));
  switch (notice) {
    case ffactions::notice_request_aborted: {
      ffactions::aborted_notice_t record;
      fill_notice(block.bytes(), record);
      on_request_aborted(record);
      break;
    }
    case ffactions::notice_agent_version: {
      // Without its version a notice is no version notice: decoded as version 0 it would turn
      // the component off, and anyone can post notice 2 over any block.
      ffactions::version_notice_t record;
      CInMemStorage storage;
      if (!read_notice(block.bytes(), storage) || !ffactions::decode(storage, record)) {
        QV_TRACE_ERROR("version notice without a version: ignored", tracecore::status_failure);
        break;
      }
      on_agent_version(record);
      break;
    }
    case ffactions::notice_highlight: {
      ffactions::highlight_notice_t record;
      fill_notice(block.bytes(), record);
      on_highlight(record);
      break;
    }
    case ffactions::notice_send_data: {
      ffactions::data_notice_t record;
      if (fill_notice(block.bytes(), record)) on_send_data(record);
      break;
    }
    default:
      break;
  }
  block.wipe();
}

void ffcomm_t::on_action_request(std::uint32_t argument, std::intptr_t request) {
  QV_TRACE("ffwinproc::WM::actionrequest");
  if (request >= 1 && request <= 4) QV_TRACE("ZEMMESSAGE::%s()", action_request_name(request));
  switch (request) {
    case 1: {
      ffactions::fillin_request_t record;
      record.browser_window = target_;
      record.reply_window = ffactions::window_from_int(std::int32_t(argument));
      on_fillin(record);
      break;
    }
    case 2: {
      ffactions::check_request_t record;
      record.browser_window = target_;
      record.reply_window = ffactions::window_from_int(std::int32_t(argument));
      on_check_logon(record);
      break;
    }
    case 3: on_start_training(); break;
    case 4: on_cache_updated(); break;
    case 5: links_.feedback->on_finger_activity(argument, request); break;
    default: break;
  }
}

void ffcomm_t::run_icon_command(std::int32_t command) {
  QV_SCOPE("ffwin::windowproc");
  if (closing_) return;
  const call_hold_t hold = hold_for_call();
  run_menu_command(command);
}

void ffcomm_t::run_menu_command(std::intptr_t command) {
  switch (command) {
    case menu_add_profile: on_add_profile(); break;
    case menu_edit_profile: on_edit_profile(); break;
    case menu_logon_manager: on_start_logon_manager(); break;
    case menu_dont_prompt_global: on_dont_prompt_train_global(); break;
    case menu_dont_prompt_local: on_dont_prompt_train_local(); break;
    case menu_help: on_help(); break;
    case menu_dashboard:
      (void)channel().relay_message(agent_window_, windows().messages().spawn_dashboard, std::uint32_t(target_), 0);
      break;
    case menu_icon_settings: on_show_icon_settings(); break;
    case menu_request_fillin: on_request_fillin(); break;
    case menu_icon_double_click:
      QV_TRACE("ICONMENUCOMMAND::mousestate_dblclk");
      if (thepage_is_trained()) {
        on_request_fillin();
      } else if (thescreen_is_passwordchange()) {
        on_train_with_password();
      } else {
        on_start_training();
      }
      break;
    case menu_train_with_password: on_train_with_password(); break;
    default: break;  // 29004 and anything unknown
  }
}

// --- Senders ----------------------------------------------------------------------------------

bool ffcomm_t::send_block(const CInMemStorage& storage, std::int32_t code) {
  CInMemStorage::block_t block;
  if (storage.serialize(block) == 0) {
    QV_TRACE_ERROR("cannot serialize block", tracecore::status_failure);
    return false;
  }
  std::size_t length = 0;
  const std::uint8_t* bytes = std::as_const(block).data(&length);
  return channel().send_block(std::span<const std::uint8_t>(bytes, length), agent_window_,
                              windows().messages().ffmemblock, std::uint32_t(code));
}

bool ffcomm_t::send_text(std::string_view text, std::uint32_t message, std::string_view name) {
  return channel().send_text(text, agent_window_, message, name);
}

void ffcomm_t::reply(window_handle_t reply_window, window_handle_t browser_window, std::uint32_t message,
                     std::int32_t result) {
  const window_handle_t top = windows().top_level_ancestor(browser_window);
  if (windows().owned_by_this_process(reply_window)) {
    // Relayed, the Agent would deliver it with a send to this process while this thread waits
    // for the Agent's acknowledgement: both would wait for good. Posted, it waits for nobody.
    QV_TRACE(QV_LEVEL(04) "reply window [%p] is the browser's own: answered directly",
             reinterpret_cast<void*>(reply_window));
    (void)windows().post_message(reply_window, message, top, result);
    return;
  }
  (void)channel().relay_message(reply_window, message, std::uint32_t(top), std::uint32_t(result));
}

void ffcomm_t::reply_fillin(ffactions::fillin_request_t& request, std::int32_t result) {
  if (windows().is_window(request.reply_window)) {
    reply(request.reply_window, request.browser_window, windows().messages().fillin_reply, result);
  }
  request.set_idle();
}

void ffcomm_t::reply_checklogon(ffactions::check_request_t& request, std::int32_t result) {
  if (windows().is_window(request.reply_window)) {
    reply(request.reply_window, request.browser_window, windows().messages().checklogon_reply, result);
  } else {
    QV_TRACE(QV_LEVEL(0E) "checklogonrequest: reply window [%p] does not exist.",
             reinterpret_cast<void*>(request.reply_window));
  }
  request.set_answered();
}

bool ffcomm_t::refresh_has_fingers() {
  if (!windows().is_window(agent_window_)) {
    has_fingers_ = true;
    return has_fingers_;
  }
  const std::optional<std::intptr_t> answer =
      windows().send_to_other_program(agent_window_, windows().messages().has_fingers, 0, 0);
  if (answer) {
    has_fingers_ = *answer != 0;
  } else if (!g_fingers_silent_reported.exchange(true)) {
    QV_TRACE_ERROR("QVAgent did not answer WM_QV_AGENT_HASFINGERS in time", kTimeout);
  } else {
    QV_TRACE(QV_LEVEL(04) "QVAgent did not answer WM_QV_AGENT_HASFINGERS in time");
  }
  return has_fingers_;
}

std::uint32_t ffcomm_t::menu_state_word() {
  agent_settings::product_flags_t flags = links_.product_flags ? links_.product_flags() : agent_settings::product_flags_t{};
  bool trained = thepage_is_trained();
  // Only an untrained page can be a password-change screen worth offering.
  bool password_change = !trained && thescreen_is_passwordchange();
  return ffagent_window::menu_state_word(flags, trained, has_fingers_, password_change);
}

}  // namespace ffagent_window
