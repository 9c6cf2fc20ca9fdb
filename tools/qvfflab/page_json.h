// The JSON form of a page's collected controls, as `qvfflab controls` prints it and as the
// golden files of the fixture pages hold it.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "include_extension/controls/Controls.h"

namespace qvfflab {

// One control: its members, its decoded key, visibility and rectangle.
nlohmann::ordered_json control_json(const qvext::controls::ffcontrol& c, const qvext::controls::key_table_t& table, std::size_t index);

// "passwordFields", "keyTable" and "controls" in collection order.
nlohmann::ordered_json controls_json(const qvext::controls::ffcontrols& controls);

}  // namespace qvfflab
