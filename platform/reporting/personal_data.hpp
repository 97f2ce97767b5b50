// Keeping personal data out of reports: the user's home folder and login names in paths, the
// network address, cookies and request headers, in every item a report carries.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/json.hpp"
#include "platform/reporting/envelope.hpp"

namespace vellumark::reporting {

inline constexpr std::string_view HOME_REPLACEMENT = "~";
inline constexpr std::string_view LOGIN_REPLACEMENT = "[user]";

struct PersonalDataRules {
  std::string home_folder;  // absolute; empty or "/" replaces nothing of its own
};

// The running user's home folder: HOME when it is absolute, else the password database's.
std::string this_users_home_folder();

// The home folder (as a whole path component) becomes "~"; the name in every "/home/<name>"
// becomes "[user]", whatever its length.
std::string scrub_text(std::string_view text, const PersonalDataRules& rules);

// Every text and member name of `value`, at any depth.
void scrub_texts(Json& value, const PersonalDataRules& rules);

// One item's payload: the address of `user` and of release-health `attrs`, the request's cookies
// and headers removed, then every text scrubbed.
void scrub_item_payload(Json& payload, const PersonalDataRules& rules);

// Every item that is JSON (events, transactions, sessions, anything but attachments) and the
// envelope's own header. A payload that is not JSON is left as it is.
void scrub_envelope(Envelope& envelope, const PersonalDataRules& rules);

}  // namespace vellumark::reporting
