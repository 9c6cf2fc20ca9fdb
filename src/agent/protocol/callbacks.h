// Where the Agent's notices and action requests and the icon menu's commands end: one table of
// rows (where it comes from, its code, the name the trace gives it, its handler), and the
// questions the message window asks about the active page. The message window looks a request
// up by source and code and runs the row's handler with the record read from what arrived, so a
// new request is one row, one handler and its test. The rows of the Agent's protocol keep the
// protocol's slot order (fill-in request, request aborted, version, highlight, data, check
// request, training, cache updated, then the icon's commands); the order is the table's, and
// the code decides.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "agent/storage/message_records.h"
#include "vocabulary/window_vocabulary.h"

namespace ffactions {

// Where a request comes from.
enum class request_source {
  notice,          // "WM_QV_AGENT_REQUEST" (wParam the notice, the block the Agent left)
  action_request,  // "WM_QV_ACTIONREQUEST_FRHOOK" (lParam the request, wParam the reply window)
  icon_command,    // the icon's menu and its double click, called by the icon itself
};

// What arrived with a request.
struct arrival_t {
  std::int32_t code = 0;
  std::uint32_t argument = 0;                // an action request's wParam
  std::span<const std::uint8_t> block;       // a notice's block (empty: none)
  window_handle_t browser_window = 0;        // the browser window the message window serves
};

struct request_row_t {
  request_source source = request_source::notice;
  std::int32_t code = 0;
  // Traced when the request arrives: a notice's name as it stands, an action request's as
  // "ZEMMESSAGE::%s()", an icon command's as it stands; null: nothing is traced.
  const char* trace_name = nullptr;
  // Null: the request is known (it is named) and nothing acts on it.
  std::function<void(const arrival_t&)> handler;
};

// The notices' records read from what arrived. False when the handler must not run: a version
// notice without its version (decoded as 0 it would turn the component off, and anyone can post
// notice 2 over any block), a data notice that is malformed or cut short (it could fill part of
// a profile, or submit a form with a field left empty). The other notices keep their records'
// initial values when the block cannot be read whole.
bool read_record(const arrival_t& arrival, aborted_notice_t& record);
bool read_record(const arrival_t& arrival, version_notice_t& record);
bool read_record(const arrival_t& arrival, highlight_notice_t& record);
bool read_record(const arrival_t& arrival, data_notice_t& record);
// The requests answered through the message window: their reply window is the wParam.
bool read_record(const arrival_t& arrival, fillin_request_t& record);
bool read_record(const arrival_t& arrival, check_request_t& record);

// A row whose handler takes the record read from what arrived.
template <class Record, class Handler>
request_row_t record_row(request_source source, std::int32_t code, const char* trace_name, Handler handler) {
  return {source, code, trace_name, [handler = std::move(handler)](const arrival_t& arrival) {
            Record record;
            if (read_record(arrival, record)) handler(record);
          }};
}

// A row whose handler takes nothing.
template <class Handler>
request_row_t plain_row(request_source source, std::int32_t code, const char* trace_name, Handler handler) {
  return {source, code, trace_name, [handler = std::move(handler)](const arrival_t&) { handler(); }};
}

// The handler slots: the table every request is looked up in.
class qvagent_callbacks {
 public:
  explicit qvagent_callbacks(std::vector<request_row_t> rows) : rows_(std::move(rows)) {}

  // The row for the request; null when none is.
  const request_row_t* find(request_source source, std::int32_t code) const noexcept {
    for (const request_row_t& row : rows_)
      if (row.source == source && row.code == code) return &row;
    return nullptr;
  }
  const std::vector<request_row_t>& rows() const noexcept { return rows_; }

 private:
  std::vector<request_row_t> rows_;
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
