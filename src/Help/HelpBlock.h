#pragma once

#include "Help/HelpInline.h"

#include <QString>
#include <vector>

// One block of a help section: a title, a subheading, a paragraph, a bullet or numbered list, a
// one-line note or a divider. A numbered list keeps no numbers: its items are counted when shown.
struct HelpBlock {
    enum class Kind { title, subheading, paragraph, bulleted, numbered, note, divider };

    Kind kind = Kind::paragraph;
    // The title as written after "# ", untrimmed and without inline markup (title only).
    QString title;
    // The runs of a subheading, paragraph or note.
    HelpInlines inlines;
    // One list of runs per item of a bullet or numbered list.
    std::vector<HelpInlines> items;

    static HelpBlock makeTitle(QString text) { return {Kind::title, std::move(text), {}, {}}; }
    static HelpBlock subheading(HelpInlines runs) {
        return {Kind::subheading, {}, std::move(runs), {}};
    }
    static HelpBlock paragraph(HelpInlines runs) {
        return {Kind::paragraph, {}, std::move(runs), {}};
    }
    static HelpBlock note(HelpInlines runs) { return {Kind::note, {}, std::move(runs), {}}; }
    static HelpBlock bulleted(std::vector<HelpInlines> items) {
        return {Kind::bulleted, {}, {}, std::move(items)};
    }
    static HelpBlock numbered(std::vector<HelpInlines> items) {
        return {Kind::numbered, {}, {}, std::move(items)};
    }
    static HelpBlock divider() { return {Kind::divider, {}, {}, {}}; }

    bool operator==(const HelpBlock&) const = default;
};

using HelpBlocks = std::vector<HelpBlock>;
