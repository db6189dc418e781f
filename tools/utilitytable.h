#pragma once

#include "engine/options.h"

#include <QString>

#include <variant>
#include <vector>

/// The field of the settings record that keeps a control between dialogs: a line edit's text,
/// a combo box's index, a check box's state.
using UtilityField = std::variant<QString Options::*, int Options::*, bool Options::*>;

/// The numbers an option's line edit takes: a text that is no number of the range starts no
/// utility (the utilities read "abc" as 0, or as their default, and say nothing). An empty
/// field gives no option, and so is always taken.
struct UtilityNumber
{
    enum class Kind {
        Text,    // any text: no number field
        Integer, // digits, with a sign
        Real,    // a decimal number, with a point and an exponent
    };
    Kind kind = Kind::Text;
    double minimum = 0;
    double maximum = 0;
    bool aboveMinimum = false; // the minimum itself is refused
    bool belowMaximum = false; // the maximum itself is refused

    /// True when `text` is a number of the range (Text: always).
    bool takes(const QString &text) const;
};

/// One control of a utility's tab, written once: its field and the option it gives the
/// command line. The restoring, storing, running and resetting of the tab all work from its
/// rows; the field's initializer is the value Reset gives the control.
struct UtilityRow
{
    /// What the control stands for on the command line.
    enum class Role {
        Option, // an option of the command line; Reset gives it its default
        Input,  // the file analysed, quoted after the options; picked with an open dialog
        Output, // the file written, quoted last; named after the input, picked with a save
                // dialog
    };

    const char *control = nullptr; // object name of the control in the form
    UtilityField field;
    /// An option's flag. A line edit gives the flag followed by its text, nothing when empty;
    /// a check box the flag alone when checked; a combo box the option of its current item
    /// from a "|"-separated list, one per item (an empty one gives nothing).
    const char *flag = nullptr;
    /// The numbers a line edit takes.
    UtilityNumber number = {};
    Role role = Role::Option;
    /// Given only when the option just before it is this one (a value of that option's).
    const char *after = nullptr;
    /// False for an option that Reset leaves as it is.
    bool reset = true;
};

/// One utility: its command, its tab and its rows in the order of its command line, the
/// input's row before the output's (a new input name writes a derived output name). The
/// tab's controls are named after `prefix`: its buttons are <prefix>RunPushButton,
/// <prefix>ResetPushButton, <prefix>InputToolButton and <prefix>OutputToolButton.
struct UtilityTable
{
    const char *command = nullptr;   // "atsa"
    const char *prefix = nullptr;    // "atsa"
    const char *extension = nullptr; // of the derived output name: ".ats"
    std::vector<UtilityRow> rows;
};

namespace UtilityTables {

/// Every utility of the dialog, in the order of its tabs. Built once; GUI thread.
const std::vector<UtilityTable> &all();

} // namespace UtilityTables
