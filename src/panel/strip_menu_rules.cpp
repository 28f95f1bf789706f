/*
 * Turns one channel's facts into the texts and check marks of its menu, keeping nothing between
 * calls. The way in is stripMenu, which passes the output facts to outputItems and the users to
 * programTexts; both put names into the word templates through filled.
 */
#include "panel/strip_menu_rules.h"

#include <algorithm>

namespace tavrin::panel {

std::string filled(const std::string& format, const std::string& value) {
    std::string text = format;
    // Only the first mark is replaced; a format without one comes back unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

std::vector<std::string> programTexts(const std::vector<driver::ChannelUser>& users,
                                      const MenuWords& words) {
    std::vector<std::string> texts;
    for (const driver::ChannelUser& user : users) {
        if (user.name.empty()) {
            continue;
        }
        // Two processes of one program say the same; the user reads it once.
        std::string text = filled(user.plays ? words.plays : words.records, user.name);
        // Whole texts are compared, so a program that both plays and records keeps two lines when
        // the templates differ.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

std::vector<OutputItem> outputItems(const std::optional<std::string>& chosen,
                                    const std::optional<std::vector<driver::OutputChoice>>& choices,
                                    const std::map<std::string, std::string>& seen,
                                    const MenuWords& words) {
    // An empty string in chosen is an answer, the default output; only a missing value ends here.
    // An empty list of choices still yields the default item.
    if (!chosen || !choices) {
        return {};
    }
    std::vector<OutputItem> items;
    // The default is no entry of choices, so it counts as present from the start.
    bool present = chosen->empty();
    for (const driver::OutputChoice& choice : *choices) {
        const bool checked = choice.name == *chosen;
        present = present || checked;
        items.push_back(
            {choice.name, choice.description.empty() ? choice.name : choice.description, checked});
    }
    // In the order of what the user reads, whatever order the driver found them in.
    std::stable_sort(items.begin(), items.end(),
                     [](const OutputItem& a, const OutputItem& b) { return a.text < b.text; });
    // Inserted after the sort, which would otherwise move it among the names.
    items.insert(items.begin(), {"", words.defaultOutput, chosen->empty()});
    // With "b" chosen and only "a" offered, the list becomes default, "a", then "b" marked as not
    // connected.
    if (!present) {
        const auto known = seen.find(*chosen);
        const std::string& name =
            known != seen.end() && !known->second.empty() ? known->second : *chosen;
        items.push_back({*chosen, filled(words.notConnected, name), true});
    }
    return items;
}

StripMenu stripMenu(const ChannelFacts& facts, const std::map<std::string, std::string>& seen,
                    const MenuWords& words) {
    StripMenu menu;
    menu.listen = facts.listen;
    menu.outputs = outputItems(facts.output, facts.choices, seen, words);
    if (facts.users) {
        menu.programs = programTexts(*facts.users, words);
    }
    return menu;
}

}  // namespace tavrin::panel
