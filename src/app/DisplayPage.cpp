/*
 * Builds the Display page's extra controls and wires their clicks. addDisplayPageControls puts a
 * link inside the "Display Configuration" group and creates a hidden top-level help window whose
 * disabled list holds the format-string instructions. registerDisplayPageClicks binds each copy
 * button present in the window to staging the device's current text, and binds the link and the
 * window to showing and hiding that window. The registration finds the help window by name, so the
 * controls must be added first.
 */
#include "app/DisplayPage.h"

#include "app/MainCycle.h"
#include "binding/CataloguePages.h"
#include "params/CatalogueRow.h"

namespace kelvix::app {

// The list is built once, on the first call, and the same reference is returned afterwards; C++
// makes that first initialisation thread-safe.
const QStringList& displayFormatInstructions()
{
    static const QStringList lines = {
        QStringLiteral("Examples:"),
        QStringLiteral(
            "  CH1 Object Temperature: Object:\t{1000;1;3;6}\u00B0C \tText shown on display:   22.132\u00B0C"),
        QStringLiteral(
            "  CH2 Object Temperature: Object:\t{1000;2;3;6;1;F}\u00B0F \tText shown on display:   68.003\u00B0F"),
        QStringLiteral("  CH1 Target Temperature: Nominal:\t{1010;1;1;5;1;K} K\tText shown on display:   288.15 K"),
        QStringLiteral("  TEC Error Message:\t\t{ERRMSG}\tDisplay shows description of current Error"),
        QStringLiteral(
            "  TEC Error Information:\t\t{ERRINF}\tDisplay shows Error Number, Error Instance and Error Parameter."),
        QString(),
        QStringLiteral("Description: "),
        QStringLiteral("Text outside of curly brackets {} is displayed unaltered. Text inside those brackets is used "
                       "to describe parameters and must follow this syntax:"),
        QStringLiteral("{Parameter ID;Instance;Fractional Points;Number of Digits;Argument Type (optional);Argument ID "
                       "(optional)}"),
        QString(),
        QStringLiteral("Parameter ID:\tParameter ID\t\t\t\t\tValue Range: 0 - 65535"),
        QStringLiteral("Instance:\t\tInstance, Instance = 1 for Channel 1 and = 2 for Channel 2\tValue Range: 1 - 255"),
        QStringLiteral(
            "Fractional Digits:\tNumber of digits that will be shown after the decimal point\tValue Range: 0 - 6"),
        QStringLiteral("Number of Digits:\tTotal number of digits that will be shown\t\t\tValue Range: 0 - 13"),
        QStringLiteral("Argument Type:\tOptional argument type, Type 1 = Temp Format\t\tValue Range: 0 - 1"),
        QStringLiteral("Argument ID:\tArgument ID used in combination with Argument type\tTemp Format: C = Celsius "
                       "(Default), F = Fahrenheit, K = Kelvin"),
    };
    return lines;
}

void addDisplayPageControls(ui::WindowModel& window)
{
    using ui::Kind;
    // Inside the group at its lower left, on the line of the footnote (lower right).
    ui::Element* group = params::findCatalogueGroup(window, "tabPage_Display", "Display Configuration");
    const QString parent = group ? group->name() : QStringLiteral("tabPage_Display");
    // With the group found, the link sits 26 units above the group's bottom edge in the group's
    // own coordinates, e.g. a group 300 high puts it at y 274; without the group the link goes on
    // the page itself at y 560.
    const int bottom = group ? group->geometry().h - 26 : 560;
    window.add(Kind::LinkLabel, kDisplayHelpLink, parent, QStringLiteral("Show Display Format String Instructions"))
        .at(8, bottom, 300, 20);

    // An empty parent makes the help window a top-level element beside the main window; it stays
    // hidden until the link is clicked.
    ui::Element& help =
        window.add(Kind::Window, kDisplayHelpWindow, {}, QStringLiteral("Display Format String Instructions"));
    help.at(0, 0, 771, 275).setVisible(false);
    ui::Element& list = window.add(Kind::ListBox, kDisplayHelpList, kDisplayHelpWindow);
    // Disabled, so the list only displays the text and takes no input.
    list.at(12, 12, 732, 238).setEnabled(false);
    for (const QString& line : displayFormatInstructions())
        list.appendLine(line);
}

void registerDisplayPageClicks(ui::WindowModel& window, params::ParameterModel& parameters, MainCycle& cycle)
{
    // Rows whose copy button is not in the window are skipped, so only sequences that have one get
    // a handler.
    for (int seq = params::kDisplayTextFirstSeq; seq <= params::kDisplayTextLastSeq; ++seq) {
        const params::CatalogueRow& r = *params::rowBySeq(seq);
        // The parameter model is captured by reference and must outlive the registered handlers;
        // seq is copied, so each button keeps its own row.
        const QString button = params::copyButtonName(r.valueLabel);
        if (!window.contains(button))
            continue;
        // The device's text becomes the new text; nothing is sent: the copy is edited and
        // written with "Write Config".
        cycle.registerClick(button, [&parameters, seq] { parameters.stage(seq, parameters[seq].device.text); });
    }
    // Looked up by name, so addDisplayPageControls must already have created the window; both
    // handlers hold this element by reference.
    ui::Element& help = window[kDisplayHelpWindow];
    cycle.registerClick(kDisplayHelpLink, [&help] { help.setVisible(true); });
    cycle.registerClick(kDisplayHelpWindow, [&help] { help.setVisible(false); });
}

}  // namespace kelvix::app
