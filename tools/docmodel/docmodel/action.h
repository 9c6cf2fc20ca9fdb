// What the code under test did to a page: every change and event, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docmodel {

enum class action_kind_t {
  focus,
  set_value,           // value: the new value
  set_checked,         // number: 0 or 1
  set_selected_index,  // number: the resulting index
  click,
  set_attribute,       // name, value
  remove_attribute,    // name
  append_child,        // value: describes the appended node (only into a page's tree)
  create_event,        // name: the event interface asked for ("KeyboardEvent")
  dispatch_event,      // name: the event type; event: its fields
};

// The action's kind as one word: "focus", "value", "checked", "selectedIndex", "click",
// "setAttribute", "removeAttribute", "appendChild", "createEvent", "dispatch".
const char* kind_name(action_kind_t kind) noexcept;

struct key_event_fields_t {
  bool initialised = false;
  bool can_bubble = false;
  bool cancelable = false;
  bool has_view = false;
  bool ctrl = false, alt = false, shift = false, meta = false;
  std::uint32_t key_code = 0;
  std::uint32_t char_code = 0;
};

struct action_t {
  action_kind_t kind = action_kind_t::focus;
  std::string target;    // locator of the node: "#id", "tag[name=n]", "tag@ordinal", "document"
  std::uint32_t serial = 0;  // the node's serial number
  std::string document;  // address of the node's document
  // A locator that names exactly one node, where `target` may name several (a sign-up and a
  // logon form both with name=email): the document's place among the frames (the index of
  // each hosting frame or iframe among its document's frames, in document order, from the top
  // document down; empty for the top document), the element's position among all elements of
  // its document in document order (-1 for a document or a node outside the tree) and its
  // lower-case tag name.
  std::vector<std::uint32_t> frame_path;
  std::int32_t position = -1;
  std::string tag;
  std::string name;
  std::string value;
  std::int32_t number = 0;
  key_event_fields_t event;

  // One line for test assertions, for instance "focus #user", "value #user = alice",
  // "checked #remember = 1", "selectedIndex #country = 2", "click #go",
  // "setAttribute HTML qvffagent_docid = 1a2b", "createEvent KeyboardEvent",
  // "dispatch keydown -> #pass key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000".
  std::string text() const;
};

}  // namespace docmodel
