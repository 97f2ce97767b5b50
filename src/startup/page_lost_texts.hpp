// What the window says, in the creator's language, when its page keeps dying.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/shell/app.hpp"

namespace vellumark {

// The texts in `language` ("en", "es" or "fr"); English for any other.
shell::PageLostTexts page_lost_texts_in(std::string_view language);

// The texts in the language of the settings file in `data_folder` ("language"); English when the
// file cannot be read or names none. Read when the message is shown: the creator may have
// changed the language since the start.
shell::PageLostTexts page_lost_texts_of_settings(const std::filesystem::path& data_folder);

}  // namespace vellumark
