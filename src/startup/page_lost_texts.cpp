// The stopped page's texts, by the language the creator chose in the settings.
#include "src/startup/page_lost_texts.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/json.hpp"

namespace vellumark {
namespace {

// Holds the stopped-page message in three languages and picks one by its language code. The
// settings reader loads the file afresh on each call and passes the language it names to the
// lookup, which copies the chosen row into strings of the result's own. A missing file, malformed
// JSON or an unknown code ends in the English row.
struct Translated {
  std::string_view language;
  std::string_view title;
  std::string_view text;
  std::string_view reload;
  std::string_view quit;
};

// The same words as the pages' dictionaries would use; the page cannot show them itself.
constexpr std::array TEXTS{
    Translated{"en", "The page keeps stopping",
               "The page in this window stopped several times in a short while, so it is not loaded again by "
               "itself. Your work is kept as it was last saved.",
               "Load the page again", "Quit"},
    Translated{"es", "La página se detiene una y otra vez",
               "La página de esta ventana se ha detenido varias veces en poco tiempo, así que no se vuelve a "
               "cargar por sí sola. Tu trabajo se conserva tal como se guardó por última vez.",
               "Cargar la página de nuevo", "Salir"},
    Translated{"fr", "La page s'arrête sans cesse",
               "La page de cette fenêtre s'est arrêtée plusieurs fois en peu de temps ; elle n'est donc plus "
               "rechargée d'elle-même. Votre travail est conservé tel qu'il a été enregistré la dernière fois.",
               "Recharger la page", "Quitter"},
};

}  // namespace

shell::PageLostTexts page_lost_texts_in(std::string_view language) {
  // The first row is the fallback, so English has to stay first in the table. Codes are compared
  // exactly: "fr" picks French, while "FR" or "fr-CA" stays with English.
  const Translated* chosen = &TEXTS.front();
  for (const Translated& texts : TEXTS) {
    if (texts.language == language) chosen = &texts;
  }
  return shell::PageLostTexts{std::string(chosen->title), std::string(chosen->text), std::string(chosen->reload),
                              std::string(chosen->quit)};
}

shell::PageLostTexts page_lost_texts_of_settings(const std::filesystem::path& data_folder) {
  std::ifstream file(data_folder / "settings.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // With exceptions turned off, malformed text gives a discarded value, which is not an object.
  // The empty text of a file that could not be opened takes the same way.
  const Json settings = Json::parse(text, nullptr, false);
  // The order matters: indexing a const object needs the key to be there, so contains comes first.
  const bool named = settings.is_object() && settings.contains("language") && settings["language"].is_string();
  // The temporary string outlives the call, and the result keeps no view of it.
  return page_lost_texts_in(named ? settings["language"].get<std::string>() : "en");
}

}  // namespace vellumark
