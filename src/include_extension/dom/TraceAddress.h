// The one way an address reaches a trace line. Query parameters, the user information before
// the host and the fragment may each carry a credential or a token ("?password=",
// "user:secret@", "#access_token="), so none of them is ever traced:
//
//   https://bank.test/login?user=ann      https://bank.test/login + params ...
//   https://bank.test/app#access_token=x  https://bank.test/app + fragment ...
//   https://ann:pw@bank.test/login        https://...@bank.test/login
//
// Everything from the first "?" on is replaced by " + params ..." (a fragment after a query
// goes with it); without a query, everything from the first "#" on by " + fragment ...". User
// information (everything up to the last "@" of the authority, the part after "//" that ends
// at the first "/") is replaced by "...", so that a reader still sees that some was there.
#pragma once

#include <string>
#include <string_view>

namespace qvext::dom {

std::u16string address_for_trace(std::u16string_view address);
// The same for an address held in UTF-8.
std::string address_for_trace_utf8(std::u16string_view address);

}  // namespace qvext::dom
