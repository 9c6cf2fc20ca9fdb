// The references the page benchmarks set the component beside, over the same document model
// in the same run:
// - bare_walk: every document reached through the frames, every element listed and asked one
//   thing (its tag name);
// - collection_calls: the page calls the collection rules make, in the same order, with nothing
//   kept (the same tag lists, and per input its type, form (and the form's name, once per run
//   of a form's inputs), name, id, value or check state, and its two sizes through the layout
//   interface versions in turn);
// - collection_and_label_calls: those, and for each control the calls label discovery makes,
//   with nothing kept (the label elements of each document, and the walk through the text
//   beside each control, reading every text node it meets and asking every element it meets
//   what it is): what a snapshot with labels (training's) asks of the page.
// The last two are the floors under any collection (and so under any recognition, which finds
// no labels), and under any snapshot with labels, on this model.
#pragma once

#include <cstddef>

#include "xpcom/dom/dom.h"

namespace qvbench {

std::size_t bare_walk(nsIDOMDocument* top);
std::size_t collection_calls(nsIDOMDocument* top);
std::size_t collection_and_label_calls(nsIDOMDocument* top);

}  // namespace qvbench
