/*
 * Builds the widget tree of the preferences dialog by hand and keeps its wording translatable at
 * run time. setupUi creates the controls as named members, lays them out on eight tab pages and
 * connects the enable rules, OK and Cancel. As it goes, local helpers store closures in m_texts
 * that put the wording on the widgets; retranslateUi runs them, and setupUi ends with such a run
 * because the wording is blank until then. The closures hold raw pointers to widgets and source
 * strings, so both must outlive m_texts. No user setting is read or written here.
 */
#include "configdialogform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Looks `source` up in the installed translators under the context "ConfigDialog". The context
// must equal the first argument of the QT_TRANSLATE_NOOP marks, or the extracted strings are not
// found. Without a match Qt returns the source text itself, so entries that carry no mark, such as
// "22050" or "SADIR", come out as written.
QString translated(const char *source)
{
    return QCoreApplication::translate("ConfigDialog", source);
}

// The parent owns the new widget and deletes it. With a null parent the caller has to hand the
// widget on, as setupUi does with the tab pages through addTab and with the scroll contents
// through setWidget. The name passes through QLatin1String, so it must stay plain ASCII. Creation
// order also gives the Tab key order, since no setTabOrder call changes it here.
template <typename T> T *make(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Makes a new item per call because the layout that receives it takes ownership; one item added to
// two layouts would be deleted twice. The 40 is a width hint: the Expanding policy lets the spacer
// take the width its neighbours leave over.
QSpacerItem *hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The vertical counterpart of hSpacer. Placed last on a page it takes the spare height, so the
// group boxes stay together at the top instead of being spread over the page.
QSpacerItem *vSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// One row of a path grid: a label or check box, the path, and its "..." button.
void addPathRow(QGridLayout *grid, QWidget *parent, int row, QWidget *first, QLineEdit *&edit,
                const char *editName, QToolButton *&button, const char *buttonName)
{
    // `edit` and `button` are references to the caller's members, and those members get their
    // values here. Code that uses them, such as a tip() call on the line edit, must therefore run
    // after the row has been added.
    edit = make<QLineEdit>(parent, editName);
    button = make<QToolButton>(parent, buttonName);
    button->setText(QStringLiteral("..."));
    // Column 1 stays empty and the path goes into column 2, the column to which setupUi gives the
    // stretch in environLayout. If the edit moves to another column, that setColumnStretch call
    // has to move with it, or the paths lose the spare width.
    grid->addWidget(first, row, 0);
    grid->addWidget(edit, row, 2);
    grid->addWidget(button, row, 3);
}

// Each enable rule: the control follows the check box's state, or its opposite.
void follow(QCheckBox *box, std::initializer_list<QWidget *> controls, bool inverted = false)
{
    // The signal fires on a change of the box, not when the connection is made, so a control that
    // must start disabled needs its own setEnabled(false). The test `on != inverted` gives, for a
    // box switched on, true in the normal case and false in the inverted one. The control is the
    // context object of the connection, which ends when the control is destroyed. The lambda
    // copies the pointer because the braced list is gone after the call.
    for (QWidget *control : controls)
        QObject::connect(box, &QCheckBox::toggled, control,
                         [control, inverted](bool on) { control->setEnabled(on != inverted); });
}

// clang-format off
const char bufferSizeTip[] = QT_TRANSLATE_NOOP("ConfigDialog",
    "<html><body><p>What the two buffer sizes mean depends on the audio module:</p><ul>"
    "<li><b>portaudio</b>: -B suggests a latency, -b sets the buffer size.</li>"
    "<li><b>coreaudio</b>: -B is the size of the internal buffer, -b the actual input/output "
    "buffer size.</li>"
    "<li><b>jack</b>: -B sets the number of buffers used together with -b, num = (N + M + 1) / M; "
    "-b is the size of each buffer.</li>"
    "<li><b>alsa</b>: -B is the buffer size, -b the period size.</li>"
    "<li><b>pulse</b>: -b is the actual buffer size passed to the device; -B is not used.</li>"
    "</ul><p>Use power-of-two values for ksmps (the \"block size\" or \"vector size\" of other "
    "systems) that divide the buffer size with no remainder, for example ksmps = 128, 64, 32 or "
    "16 for -b 128.</p></body></html>");
// QT_TRANSLATE_NOOP leaves the literal unchanged and just marks it for extraction; the lookup
// happens later in translated(). The array sits at namespace scope, so the pointer that the tip
// closures keep remains valid after setupUi returns. As the text is HTML, a translation has to
// keep the tags and the literal flag names.
const char flagsTip[] = QT_TRANSLATE_NOOP("ConfigDialog",
    "<html><body><p><b>Csound flags</b>:</p><table>"
    "<tr><td>--dither</td><td>dither</td></tr>"
    "<tr><td>--ksmps</td><td>override the number of samples per cycle</td></tr>"
    "<tr><td>--sample-rate=48000</td><td>override the sample rate</td></tr>"
    "<tr><td>--env:NAME=VALUE</td><td>set environment variable NAME to VALUE</td></tr>"
    "<tr><td>--omacro:XXX=YYY</td><td>set orchestra macro XXX to value YYY</td></tr>"
    "<tr><td>--smacro:XXX=YYY</td><td>set score macro XXX to value YYY</td></tr>"
    "<tr><td>--sample-accurate</td><td>sample-accurate timing of events</td></tr>"
    "<tr><td>--realtime</td><td>realtime priority mode</td></tr>"
    "<tr><td>--daemon</td><td>do not exit if the orchestra is not given</td></tr>"
    "<tr><td>--port=N</td><td>listen to UDP port N for code (implies --daemon)</td></tr>"
    "<tr><td>--udp-echo</td><td>echo UDP commands on the terminal</td></tr>"
    "</table></body></html>");
// clang-format on

} // namespace

namespace Ui {

// Must run before anything touches the public control members, which get their values here. The
// order inside matters: pages are built without a parent, filled, then added to the tab widget
// together; tab titles, the starting tab and the button connections follow; the closing
// retranslateUi call makes the wording appear. Layouts kept as members can be reached later by
// name, while the local ones live on through the widget or layout that owns them.
void ConfigDialog::setupUi(QDialog *dialog)
{
    // Closures left from an earlier call would point at that call's widgets. Dropping them first
    // keeps retranslateUi from writing through old pointers.
    m_texts.clear();
    // The parameter is `auto` because labels and buttons both have setText but share no base class
    // that declares it. The stored closure captures both pointers by value and not the translated
    // string, so a later run looks the text up again in the language then installed. `source` must
    // have static storage: string literals and the static arrays below do, while a plain local
    // array would dangle once setupUi returns.
    const auto text = [this](auto *widget, const char *source) {
        m_texts.push_back([widget, source] { widget->setText(translated(source)); });
    };
    // Group boxes need a helper of their own because their caption is set with setTitle instead of
    // setText.
    const auto title = [this](QGroupBox *box, const char *source) {
        m_texts.push_back([box, source] { box->setTitle(translated(source)); });
    };
    // Works on a plain QWidget since setToolTip is declared there. The widget pointer is read when
    // tip() is called, not when the closure runs, so the control must already exist at that point.
    const auto tip = [this](QWidget *widget, const char *source) {
        m_texts.push_back([widget, source] { widget->setToolTip(translated(source)); });
    };
    // Captures by reference, which reaches the `text` helper and through it `this`. That is fine
    // for a helper called within setupUi, but the lambda itself must not be stored in m_texts,
    // where the references would outlive the function.
    const auto lab = [&](QWidget *parent, const char *name, const char *source) {
        auto *widget = make<QLabel>(parent, name);
        text(widget, source);
        return widget;
    };
    const auto check = [&](QWidget *parent, const char *name, const char *source) {
        auto *widget = make<QCheckBox>(parent, name);
        text(widget, source);
        return widget;
    };
    // The three dots are the same in every language, so they are set at once and get no entry in
    // m_texts.
    const auto dots = [&](QWidget *parent, const char *name) {
        auto *widget = make<QToolButton>(parent, name);
        widget->setText(QStringLiteral("..."));
        return widget;
    };
    const auto group = [&](QWidget *parent, const char *name, const char *source) {
        auto *widget = make<QGroupBox>(parent, name);
        title(widget, source);
        return widget;
    };
    // Fills a combo box in two stages: the entries are created now, their wording comes with the
    // closure. A later language change rewrites the text by position, so the number of entries,
    // their order and the current selection survive it. The list order therefore fixes the index
    // of a choice, while the visible words vary with the language.
    const auto items = [this](QComboBox *box, std::initializer_list<const char *> sources) {
        // Empty placeholders give the box its final count at once, which setItemText needs because
        // it does nothing for an index that does not exist. With the first entry added, the box
        // also selects index 0.
        for (int i = 0; i < static_cast<int>(sources.size()); ++i)
            box->addItem(QString());
        // The sources are copied into a vector because the array behind an initializer_list ends
        // with the call, while the closure runs again at later language changes. The pointers
        // inside the copy still refer to literals.
        m_texts.push_back([box, list = std::vector<const char *>(sources)] {
            for (int i = 0; i < static_cast<int>(list.size()); ++i)
                box->setItemText(i, translated(list[static_cast<std::size_t>(i)]));
        });
    };

    // The object name lets style sheets and findChild address the dialog. It is separate from the
    // translation context of the same spelling, which is written out in translated().
    dialog->setObjectName(QStringLiteral("ConfigDialog"));
    dialog->resize(826, 746);
    dialog->setModal(true);
    gridLayout_5 = new QGridLayout(dialog);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    gridLayout_5->setHorizontalSpacing(3);
    gridLayout_5->setVerticalSpacing(2);
    gridLayout_5->setContentsMargins(3, 6, 3, 6);
    scrollArea = make<QScrollArea>(dialog, "scrollArea");
    // With a resizable widget the contents follow the size of the viewport, and scroll bars appear
    // when the dialog becomes smaller than the contents' minimum size.
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    // Made without a parent because setWidget takes ownership a few lines on. Its layout has to be
    // in place before that call; Qt does not show the contents properly when the layout is added
    // afterwards.
    scrollAreaWidgetContents = make<QWidget>(nullptr, "scrollAreaWidgetContents");
    gridLayout_18 = new QGridLayout(scrollAreaWidgetContents);
    gridLayout_18->setObjectName(QStringLiteral("gridLayout_18"));
    editorTabWidget = make<QTabWidget>(scrollAreaWidgetContents, "editorTabWidget");
    tip(editorTabWidget, QT_TRANSLATE_NOOP("ConfigDialog", "Tonelith Configuration"));
    gridLayout_18->addWidget(editorTabWidget, 0, 0);
    scrollArea->setWidget(scrollAreaWidgetContents);
    gridLayout_5->addWidget(scrollArea, 0, 0);
    // Created without a parent and adopted by gridLayout_5 in the addLayout call below. The
    // buttons are children of the dialog itself and sit outside the scroll area, so they stay
    // visible while a tall page is scrolled.
    buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->setSpacing(6);
    // Coming first in the row, the spacer pushes the three buttons to the right edge.
    buttonLayout->addItem(hSpacer());
    okButton = make<QPushButton>(dialog, "okButton");
    text(okButton, QT_TRANSLATE_NOOP("ConfigDialog", "OK"));
    // Makes Enter press OK when no other button has the focus, which runs the dialog's accept().
    okButton->setDefault(true);
    applyButton = make<QPushButton>(dialog, "applyButton");
    text(applyButton, QT_TRANSLATE_NOOP("ConfigDialog", "Apply"));
    cancelButton = make<QPushButton>(dialog, "cancelButton");
    text(cancelButton, QT_TRANSLATE_NOOP("ConfigDialog", "Cancel"));
    buttonLayout->addWidget(okButton);
    buttonLayout->addWidget(applyButton);
    buttonLayout->addWidget(cancelButton);
    gridLayout_5->addLayout(buttonLayout, 1, 0);

    // Run
    tab_2 = make<QWidget>(nullptr, "tab_2");
    // This layout stacks the three group boxes of the page, and its widgets hang under tab_2. The
    // page itself has no parent until addTab near the end of setupUi, so leaving before that point
    // would leak it.
    verticalLayout_10 = new QVBoxLayout(tab_2);
    verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));

    groupBox_12 = group(tab_2, "groupBox_12", QT_TRANSLATE_NOOP("ConfigDialog", "Realtime Audio"));
    gridLayout_21 = new QGridLayout(groupBox_12);
    gridLayout_21->setObjectName(QStringLiteral("gridLayout_21"));
    // An inner grid inside the group box's own grid. It is created without a parent; the addLayout
    // call makes gridLayout_21 its owner.
    gridLayout_19 = new QGridLayout();
    gridLayout_19->setObjectName(QStringLiteral("gridLayout_19"));
    gridLayout_19->setVerticalSpacing(6);
    gridLayout_21->addLayout(gridLayout_19, 0, 0);
    // This box governs the audio controls of the group through a follow rule further down. It is
    // checked here, before that rule is connected, so no signal reaches them; they are enabled by
    // default, which already agrees with a checked box.
    RtUseOptionsCheckBox =
        check(groupBox_12, "RtUseOptionsCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Override"));
    RtUseOptionsCheckBox->setMinimumWidth(150);
    RtUseOptionsCheckBox->setChecked(true);
    RtOverrideCheckBox = check(groupBox_12, "RtOverrideCheckBox",
                               QT_TRANSLATE_NOOP("ConfigDialog", "Ignore CsOptions"));
    tip(RtOverrideCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "When checked, the options within the CsOptions tag of the .csd file "
                          "are ignored"));
    testAudioSetupButton = make<QPushButton>(groupBox_12, "testAudioSetupButton");
    text(testAudioSetupButton, QT_TRANSLATE_NOOP("ConfigDialog", "\u25B6  Test Audio Setup"));
    tip(testAudioSetupButton,
        QT_TRANSLATE_NOOP("ConfigDialog", "Test the current audio/midi setup"));
    // The grid has label, field and "..." button in columns 0 to 2, a spacer in column 3 and a
    // second block in columns 4 to 6. The test button starts in column 4 and spans three, so it
    // covers 4, 5 and 6, exactly the second block.
    gridLayout_19->addWidget(RtUseOptionsCheckBox, 0, 0);
    gridLayout_19->addWidget(RtOverrideCheckBox, 0, 1, 1, 2);
    gridLayout_19->addWidget(testAudioSetupButton, 0, 4, 1, 3);
    // Static because the closures made by tip() keep the pointer after setupUi has returned. One
    // array serves the label and the combo box, so the two tips share one source string and one
    // translation.
    static const char moduleTip[] = QT_TRANSLATE_NOOP(
        "ConfigDialog", "The back end used for real-time audio. For portaudio, if in doubt, use "
                        "the callback version, which performs much better and allows lower "
                        "latency.");
    label_3 = lab(groupBox_12, "label_3", QT_TRANSLATE_NOOP("ConfigDialog", "RT Audio Module"));
    tip(label_3, moduleTip);
    // Left without entries in this function. ConfigDialog declares fillModules for the module
    // lists, which depend on the Csound that is linked and so cannot be fixed in the form.
    RtModuleComboBox = make<QComboBox>(groupBox_12, "RtModuleComboBox");
    RtModuleComboBox->setMinimumWidth(150);
    tip(RtModuleComboBox, moduleTip);
    samplerateLabel =
        lab(groupBox_12, "samplerateLabel", QT_TRANSLATE_NOOP("ConfigDialog", "Samplerate"));
    samplerateLabel->setMaximumWidth(100);
    samplerateComboBox = make<QComboBox>(groupBox_12, "samplerateComboBox");
    // Two words come first, then six rates, so "Orchestra" is index 0, "System" 1 and "44100" 3.
    // The rates carry no extraction mark and pass through the lookup as they are. A new rate added
    // in the middle shifts the indexes after it; code that works by position would then pick
    // another entry.
    items(samplerateComboBox, {QT_TRANSLATE_NOOP("ConfigDialog", "Orchestra"),
                               QT_TRANSLATE_NOOP("ConfigDialog", "System"), "22050", "44100",
                               "48000", "88200", "96000", "192000"});
    tip(samplerateComboBox,
        QT_TRANSLATE_NOOP(
            "ConfigDialog",
            "<html><body><p>Selects the sample rate.</p><p><b>Orchestra</b> (the default) uses "
            "the orchestra's sr. A back end that cannot change its rate (jack, coreaudio) then "
            "needs sr to match the system rate, or the System setting.</p><p><b>System</b> uses "
            "the system's rate and overrides sr; not every back end has one (jack and coreaudio "
            "do, portaudio does not).</p><p>A number overrides any rate set in the "
            "orchestra.</p></body></html>"));
    gridLayout_19->addWidget(label_3, 1, 0);
    // Spans columns 1 to 3, so the module box is as wide as the device field, its "..." button and
    // the spacer of the next row together. The rate box does the same over columns 5 and 6.
    gridLayout_19->addWidget(RtModuleComboBox, 1, 1, 1, 3);
    gridLayout_19->addWidget(samplerateLabel, 1, 4);
    gridLayout_19->addWidget(samplerateComboBox, 1, 5, 1, 2);
    label_4 = lab(groupBox_12, "label_4", QT_TRANSLATE_NOOP("ConfigDialog", "Input device (-i)"));
    tip(label_4, QT_TRANSLATE_NOOP("ConfigDialog",
                                   "The audio device used for input (equivalent to the -i flag). "
                                   "Use the \"...\" button to pick one of the available devices "
                                   "after selecting the real-time module."));
    RtInputLineEdit = make<QLineEdit>(groupBox_12, "RtInputLineEdit");
    RtInputLineEdit->setMinimumWidth(150);
    tip(RtInputLineEdit,
        QT_TRANSLATE_NOOP("ConfigDialog", "The audio device used for input. Use the \"...\" "
                                          "button to pick one of the available devices after "
                                          "selecting the real-time module."));
    // The name and member are fixed here, but no click is connected. Of the dialog's buttons this
    // function connects OK and Cancel; the others are left to the ConfigDialog class.
    audioInputToolButton = dots(groupBox_12, "audioInputToolButton");
    tip(audioInputToolButton, QT_TRANSLATE_NOOP("ConfigDialog", "Browse a list of input devices"));
    numChannelsCheckBox =
        check(groupBox_12, "numChannelsCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Channels"));
    tip(numChannelsCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "When active, overrides the number of channels set by the orchestra's "
                          "nchnls. A different number of input channels comes from nchnls_i in "
                          "the orchestra or the --nchnls_i flag."));
    numInputChannelsLabel =
        lab(groupBox_12, "numInputChannelsLabel", QT_TRANSLATE_NOOP("ConfigDialog", "Input"));
    numInputChannelsSpinBox = make<QSpinBox>(groupBox_12, "numInputChannelsSpinBox");
    numInputChannelsSpinBox->setMinimumWidth(50);
    numInputChannelsSpinBox->setMaximumWidth(80);
    // numChannelsCheckBox starts unchecked, and its follow rule reacts to changes alone. The spin
    // box therefore has to be disabled by hand to agree with it; numChannelsSpinBox below is
    // treated the same way.
    numInputChannelsSpinBox->setEnabled(false);
    tip(numInputChannelsSpinBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "When active, overrides the number of input channels (the nchnls_i "
                          "variable). For 0 input channels set the input device to \"No "
                          "Input\"."));
    gridLayout_19->addWidget(label_4, 2, 0);
    gridLayout_19->addWidget(RtInputLineEdit, 2, 1);
    gridLayout_19->addWidget(audioInputToolButton, 2, 2);
    gridLayout_19->addItem(hSpacer(), 2, 3);
    gridLayout_19->addWidget(numChannelsCheckBox, 2, 4);
    gridLayout_19->addWidget(numInputChannelsLabel, 2, 5);
    gridLayout_19->addWidget(numInputChannelsSpinBox, 2, 6);
    label_5 = lab(groupBox_12, "label_5", QT_TRANSLATE_NOOP("ConfigDialog", "Output device (-o)"));
    // Static for the same reason as moduleTip: the pointer lives on in the closures for the label
    // and the line edit.
    static const char outputTip[] =
        QT_TRANSLATE_NOOP("ConfigDialog", "The audio device used for output. Use the \"...\" "
                                          "button to pick one after selecting the real-time "
                                          "module.");
    tip(label_5, outputTip);
    RtOutputLineEdit = make<QLineEdit>(groupBox_12, "RtOutputLineEdit");
    RtOutputLineEdit->setMinimumWidth(100);
    tip(RtOutputLineEdit, outputTip);
    audioOutputToolButton = dots(groupBox_12, "audioOutputToolButton");
    tip(audioOutputToolButton,
        QT_TRANSLATE_NOOP("ConfigDialog", "Select from a list of output devices"));
    label_41 = lab(groupBox_12, "label_41", QT_TRANSLATE_NOOP("ConfigDialog", "Output"));
    numChannelsSpinBox = make<QSpinBox>(groupBox_12, "numChannelsSpinBox");
    numChannelsSpinBox->setMinimumWidth(50);
    numChannelsSpinBox->setMaximumWidth(80);
    numChannelsSpinBox->setEnabled(false);
    tip(numChannelsSpinBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "When active, overrides the number of output channels "
                                          "(the nchnls variable)."));
    gridLayout_19->addWidget(label_5, 3, 0);
    gridLayout_19->addWidget(RtOutputLineEdit, 3, 1);
    gridLayout_19->addWidget(audioOutputToolButton, 3, 2);
    gridLayout_19->addWidget(label_41, 3, 5);
    gridLayout_19->addWidget(numChannelsSpinBox, 3, 6);
    gridLayout_19->addItem(hSpacer(), 3, 7);
    // The style sheet gives the three row labels some room on the right, so their text does not
    // touch the fields in column 1.
    for (QLabel *padded : {label_3, label_4, label_5})
        padded->setStyleSheet(QStringLiteral("padding-right: 6"));
    verticalLayout_10->addWidget(groupBox_12);
    // A Fixed policy keeps the gap between the group boxes at 10 pixels however tall the dialog
    // is. The extra height goes to the vSpacer at the bottom of the page.
    verticalLayout_10->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    groupBox_15 = group(tab_2, "groupBox_15", QT_TRANSLATE_NOOP("ConfigDialog", "Realtime MIDI"));
    gridLayout_8 = new QGridLayout(groupBox_15);
    gridLayout_8->setObjectName(QStringLiteral("gridLayout_8"));
    gridLayout_8->setVerticalSpacing(6);
    gridLayout_8->setContentsMargins(9, 9, 9, 9);
    midilayout = new QGridLayout();
    midilayout->setObjectName(QStringLiteral("midilayout"));
    midilayout->setVerticalSpacing(6);
    gridLayout_8->addLayout(midilayout, 0, 0);
    // Switches between two sets of controls: Csound's own MIDI module and devices on the left, the
    // program's internal ports on the right. It is checked at the start, so the left set begins
    // enabled and the internal combo boxes begin disabled, in line with the two follow rules
    // connected later.
    csoundMidiCheckBox = check(groupBox_15, "csoundMidiCheckBox",
                               QT_TRANSLATE_NOOP("ConfigDialog", "Csound MIDI Module"));
    csoundMidiCheckBox->setMinimumWidth(150);
    csoundMidiCheckBox->setChecked(true);
    tip(csoundMidiCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Use Csound's own MIDI implementation: all MIDI input and output is "
                          "done by Csound directly, and the internal MIDI interface is not "
                          "used."));
    RtMidiModuleComboBox = make<QComboBox>(groupBox_15, "RtMidiModuleComboBox");
    RtMidiModuleComboBox->setMinimumWidth(150);
    tip(RtMidiModuleComboBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Select the MIDI backend used by Csound"));
    label_37 = lab(groupBox_15, "label_37", QT_TRANSLATE_NOOP("ConfigDialog", "Internal Input "));
    tip(label_37, QT_TRANSLATE_NOOP("ConfigDialog",
                                    "Sets the internal MIDI input interface, which drives the "
                                    "widgets."));
    midiInterfaceComboBox = make<QComboBox>(groupBox_15, "midiInterfaceComboBox");
    midiInterfaceComboBox->setMinimumWidth(120);
    // Needed because csoundMidiCheckBox starts checked and this box follows it inverted. The rule
    // is not applied when it is connected, so without this line both sets of MIDI controls would
    // look usable at first.
    midiInterfaceComboBox->setEnabled(false);
    tip(midiInterfaceComboBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Sets the internal MIDI input interface, which drives the widgets, and "
                          "Csound's MIDI input when the Csound MIDI module is not used. MIDI "
                          "learn works only with the internal MIDI input."));
    // The rows in use are 1, 3 and 4 and the columns begin at 1. The module box spans columns 2
    // and 3, the width of a device field plus its "..." button in the rows below; the internal
    // ports take columns 5 and 6.
    midilayout->addWidget(csoundMidiCheckBox, 1, 1);
    midilayout->addWidget(RtMidiModuleComboBox, 1, 2, 1, 2);
    midilayout->addWidget(label_37, 1, 5);
    midilayout->addWidget(midiInterfaceComboBox, 1, 6);
    label_12 = lab(groupBox_15, "label_12", QT_TRANSLATE_NOOP("ConfigDialog", "Input device"));
    label_12->setStyleSheet(QStringLiteral("padding-right: 6"));
    tip(label_12,
        QT_TRANSLATE_NOOP("ConfigDialog", "The Csound MIDI input device, which corresponds to "
                                          "parameter \"-M\""));
    RtMidiInputLineEdit = make<QLineEdit>(groupBox_15, "RtMidiInputLineEdit");
    RtMidiInputLineEdit->setMinimumWidth(150);
    // Shared by the input and the output field. It has to be static, as tip() stores the address
    // and not a copy of the text.
    static const char midiDeviceTip[] = QT_TRANSLATE_NOOP(
        "ConfigDialog", "Use the \"...\" button to pick a MIDI device from the available ones "
                        "(select the Csound MIDI module first)");
    tip(RtMidiInputLineEdit, midiDeviceTip);
    midiInputToolButton = dots(groupBox_15, "midiInputToolButton");
    tip(midiInputToolButton,
        QT_TRANSLATE_NOOP("ConfigDialog", "Select input device from a list of available devices"));
    label_38 = lab(groupBox_15, "label_38", QT_TRANSLATE_NOOP("ConfigDialog", "Internal Output"));
    // The label is greyed out together with midiOutInterfaceComboBox. Both are named in the
    // inverted rule, so they come alive together when the Csound module is switched off.
    label_38->setEnabled(false);
    midiOutInterfaceComboBox = make<QComboBox>(groupBox_15, "midiOutInterfaceComboBox");
    midiOutInterfaceComboBox->setMinimumWidth(100);
    midiOutInterfaceComboBox->setEnabled(false);
    tip(midiOutInterfaceComboBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Sets the internal MIDI output interface"));
    midilayout->addWidget(label_12, 3, 1);
    midilayout->addWidget(RtMidiInputLineEdit, 3, 2);
    midilayout->addWidget(midiInputToolButton, 3, 3);
    midilayout->addItem(hSpacer(), 3, 4);
    midilayout->addWidget(label_38, 3, 5);
    midilayout->addWidget(midiOutInterfaceComboBox, 3, 6);
    midilayout->addItem(hSpacer(), 3, 7);
    label_8 = lab(groupBox_15, "label_8", QT_TRANSLATE_NOOP("ConfigDialog", "Output device"));
    tip(label_8,
        QT_TRANSLATE_NOOP("ConfigDialog", "The Csound MIDI output device, which corresponds to "
                                          "parameter \"-Q\""));
    RtMidiOutputLineEdit = make<QLineEdit>(groupBox_15, "RtMidiOutputLineEdit");
    tip(RtMidiOutputLineEdit, midiDeviceTip);
    midiOutputToolButton = dots(groupBox_15, "midiOutputToolButton");
    tip(midiOutputToolButton,
        QT_TRANSLATE_NOOP("ConfigDialog", "Select output device from a list of available devices"));
    midilayout->addWidget(label_8, 4, 1);
    midilayout->addWidget(RtMidiOutputLineEdit, 4, 2);
    midilayout->addWidget(midiOutputToolButton, 4, 3);
    verticalLayout_10->addWidget(groupBox_15);
    verticalLayout_10->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    groupBox_tab2 =
        group(tab_2, "groupBox_tab2", QT_TRANSLATE_NOOP("ConfigDialog", "Offline Rendering"));
    gridLayout_15 = new QGridLayout(groupBox_tab2);
    gridLayout_15->setObjectName(QStringLiteral("gridLayout_15"));
    gridLayout_15->setVerticalSpacing(6);
    gridLayout_15->setContentsMargins(9, 9, 9, 9);
    formatLayout = new QGridLayout();
    formatLayout->setObjectName(QStringLiteral("formatLayout"));
    formatLayout->setVerticalSpacing(6);
    gridLayout_15->addLayout(formatLayout, 0, 0);
    // Governs the offline controls in the same way as RtUseOptionsCheckBox does the audio ones. It
    // is checked while its dependants are enabled by default, so box and controls agree before the
    // first toggle.
    FileUseOptionsCheckBox = check(groupBox_tab2, "FileUseOptionsCheckBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Override"));
    FileUseOptionsCheckBox->setChecked(true);
    tip(FileUseOptionsCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Overrides the orchestra's settings with the values below. When "
                          "\"Ignore CsOptions\" is not checked the settings are merged, and those "
                          "set here take precedence over the CsOptions tag of the .csd file."));
    FileOverrideCheckBox = check(groupBox_tab2, "FileOverrideCheckBox",
                                 QT_TRANSLATE_NOOP("ConfigDialog", "Ignore CsOptions"));
    tip(FileOverrideCheckBox, QT_TRANSLATE_NOOP("ConfigDialog", "Ignore options set in the "
                                                                "orchestra when rendering "
                                                                "offline"));
    label_9 = lab(groupBox_tab2, "label_9", QT_TRANSLATE_NOOP("ConfigDialog", "File type"));
    // Gets no entries here. The choices in FileFormatComboBox depend on the type selected in this
    // box, and ConfigDialog::fillFileFormats rebuilds them for a given type.
    FileTypeComboBox = make<QComboBox>(groupBox_tab2, "FileTypeComboBox");
    tip(FileTypeComboBox, QT_TRANSLATE_NOOP("ConfigDialog", "File type for offline rendering"));
    formatLayout->addWidget(FileUseOptionsCheckBox, 0, 0);
    formatLayout->addWidget(FileOverrideCheckBox, 0, 2);
    formatLayout->addItem(hSpacer(), 0, 3);
    formatLayout->addWidget(label_9, 0, 4);
    formatLayout->addWidget(FileTypeComboBox, 0, 5, 1, 2);
    AskFilenameCheckBox = check(groupBox_tab2, "AskFilenameCheckBox",
                                QT_TRANSLATE_NOOP("ConfigDialog", "Ask for filename"));
    tip(AskFilenameCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Ask for a filename when rendering offline"));
    FilePlayFinishedCheckBox = check(groupBox_tab2, "FilePlayFinishedCheckBox",
                                     QT_TRANSLATE_NOOP("ConfigDialog", "Play when finished"));
    FilePlayFinishedCheckBox->setEnabled(false);
    label_10 = lab(groupBox_tab2, "label_10", QT_TRANSLATE_NOOP("ConfigDialog", "Sample format"));
    FileFormatComboBox = make<QComboBox>(groupBox_tab2, "FileFormatComboBox");
    FileFormatComboBox->setMinimumWidth(120);
    tip(FileFormatComboBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Sample format for offline rendering"));
    formatLayout->addWidget(AskFilenameCheckBox, 1, 0);
    formatLayout->addWidget(FilePlayFinishedCheckBox, 1, 2);
    formatLayout->addWidget(label_10, 1, 4);
    formatLayout->addWidget(FileFormatComboBox, 1, 5, 1, 2);
    formatLayout->addItem(hSpacer(), 1, 7);
    // One text for the check box and the line edit beside it, static because both closures keep
    // its address.
    static const char inputFileTip[] = QT_TRANSLATE_NOOP(
        "ConfigDialog", "Select an input file to simulate audio input in offline mode");
    InputFilenameCheckBox = check(groupBox_tab2, "InputFilenameCheckBox",
                                  QT_TRANSLATE_NOOP("ConfigDialog", "Input File"));
    tip(InputFilenameCheckBox, inputFileTip);
    InputFilenameLineEdit = make<QLineEdit>(groupBox_tab2, "InputFilenameLineEdit");
    tip(InputFilenameLineEdit, inputFileTip);
    inputFilenameToolButton = dots(groupBox_tab2, "inputFilenameToolButton");
    formatLayout->addWidget(InputFilenameCheckBox, 5, 0);
    // Starts in column 2 and spans five, so the path covers columns 2 to 6 and the "..." button
    // follows in column 7. A wider span would place the field under the button.
    formatLayout->addWidget(InputFilenameLineEdit, 5, 2, 1, 5);
    formatLayout->addWidget(inputFilenameToolButton, 5, 7);
    static const char outputFileTip[] =
        QT_TRANSLATE_NOOP("ConfigDialog", "Select the output file to render to");
    OutputFilenameCheckBox = check(groupBox_tab2, "OutputFilenameCheckBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Output  File"));
    tip(OutputFilenameCheckBox, outputFileTip);
    OutputFilenameLineEdit = make<QLineEdit>(groupBox_tab2, "OutputFilenameLineEdit");
    tip(OutputFilenameLineEdit, outputFileTip);
    outputFilenameToolButton = dots(groupBox_tab2, "outputFilenameToolButton");
    formatLayout->addWidget(OutputFilenameCheckBox, 6, 0);
    formatLayout->addWidget(OutputFilenameLineEdit, 6, 2, 1, 5);
    formatLayout->addWidget(outputFilenameToolButton, 6, 7);
    verticalLayout_10->addWidget(groupBox_tab2);
    verticalLayout_10->addItem(vSpacer());

    // Switching this box sets every control named here to the same state, labels included, so the
    // group reads as one unit. The rules are connected after the controls are made, because the
    // list copies the member pointers at this point; a control created later would be passed as an
    // unset pointer.
    follow(RtUseOptionsCheckBox,
           {RtModuleComboBox, label_3, samplerateComboBox, samplerateLabel, RtInputLineEdit,
            label_4, audioInputToolButton, RtOutputLineEdit, label_5, audioOutputToolButton,
            numChannelsCheckBox, numInputChannelsSpinBox, numInputChannelsLabel,
            numChannelsSpinBox});
    follow(numChannelsCheckBox, {numInputChannelsSpinBox, numChannelsSpinBox});
    // Together with the next rule this makes an either-or pair. With the box on, these seven
    // controls get setEnabled(true); with it off they get false, and the internal ports get the
    // opposite value.
    follow(csoundMidiCheckBox,
           {RtMidiModuleComboBox, label_12, RtMidiInputLineEdit, midiInputToolButton, label_8,
            RtMidiOutputLineEdit, midiOutputToolButton});
    // The last argument inverts the rule: for a box switched on, `true != true` is false and the
    // internal ports are disabled; for a box switched off, `false != true` is true and they are
    // enabled.
    follow(csoundMidiCheckBox, {midiInterfaceComboBox, midiOutInterfaceComboBox, label_38}, true);
    follow(FileUseOptionsCheckBox,
           {label_9, FileTypeComboBox, label_10, FileFormatComboBox, AskFilenameCheckBox,
            InputFilenameCheckBox, InputFilenameLineEdit, inputFilenameToolButton,
            OutputFilenameCheckBox, OutputFilenameLineEdit, outputFilenameToolButton});
    follow(InputFilenameCheckBox, {InputFilenameLineEdit});
    follow(OutputFilenameCheckBox, {OutputFilenameLineEdit});

    // Advanced
    tab_14 = make<QWidget>(nullptr, "tab_14");
    frame = make<QFrame>(tab_14, "frame");
    // The page gets no layout, so the frame keeps this position and size whatever the dialog does,
    // unlike the pages that are laid out. The controls of gridLayout_10 share these 551 by 301
    // pixels; adding rows means checking that they still fit, since the page does not grow with
    // the frame.
    frame->setGeometry(20, 20, 551, 301);
    gridLayout_10 = new QGridLayout(frame);
    gridLayout_10->setObjectName(QStringLiteral("gridLayout_10"));
    gridLayout_10->setSpacing(6);
    BufferSizeCheckBox =
        check(frame, "BufferSizeCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Buffer Size (-b)"));
    BufferSizeLineEdit = make<QLineEdit>(frame, "BufferSizeLineEdit");
    // A preset that stands until something else is written into the field. The edit has no
    // validator, so text other than a number can be typed and whoever reads the field must expect
    // that.
    BufferSizeLineEdit->setText(QStringLiteral("256"));
    HwBufferSizeCheckBox = check(frame, "HwBufferSizeCheckBox",
                                 QT_TRANSLATE_NOOP("ConfigDialog", "HW Buffer Size (-B)"));
    HwBufferSizeLineEdit = make<QLineEdit>(frame, "HwBufferSizeLineEdit");
    HwBufferSizeLineEdit->setText(QStringLiteral("512"));
    // A braced list in a range-for needs one common element type, and check box and line edit
    // pointers would not agree on one. The casts to QWidget settle it, and tip() takes that type
    // anyway.
    for (QWidget *buffer :
         {static_cast<QWidget *>(BufferSizeCheckBox), static_cast<QWidget *>(BufferSizeLineEdit),
          static_cast<QWidget *>(HwBufferSizeCheckBox),
          static_cast<QWidget *>(HwBufferSizeLineEdit)})
        tip(buffer, bufferSizeTip);
    // Both size boxes start unchecked, so their fields are disabled by hand here; the follow rules
    // connected at the end of the page take over from the first toggle on.
    for (QLineEdit *edit : {BufferSizeLineEdit, HwBufferSizeLineEdit}) {
        edit->setMaximumWidth(100);
        edit->setEnabled(false);
    }
    multicoreCheckBox =
        check(frame, "multicoreCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Multicore"));
    tip(multicoreCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Use multiple cores when running Csound"));
    numThreadsSpinBox = make<QSpinBox>(frame, "numThreadsSpinBox");
    // The spin box clamps what it is given: setValue(16) shows 12, and setValue(0) shows 1. A
    // value outside the range is thus replaced by the nearest limit when it is shown, and reading
    // the control back gives the clamped number.
    numThreadsSpinBox->setRange(1, 12);
    numThreadsSpinBox->setMaximumWidth(100);
    numThreadsSpinBox->setEnabled(false);
    tip(numThreadsSpinBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Number of threads when using multicore"));
    sampleAccurateCheckBox = check(frame, "sampleAccurateCheckBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Sample-accurate"));
    tip(sampleAccurateCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Sample-accurate mode: rendering is not quantized to performance "
                          "cycles but starts at the sample that corresponds to an event's start "
                          "time."));
    realtimeCheckBox =
        check(frame, "realtimeCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Realtime"));
    tip(realtimeCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Realtime priority mode: all initialization (loading of buffers and "
                          "the like) runs in a background thread, and the scheduled instrument "
                          "starts when it is done. This can remove dropouts at some cost in "
                          "scheduling accuracy. In this mode all printing goes to the standard "
                          "error stream, so printing opcodes are seen only when the program was "
                          "started from a terminal."));
    checkSyntaxBeforeRunCheckBox =
        check(frame, "checkSyntaxBeforeRunCheckBox",
              QT_TRANSLATE_NOOP("ConfigDialog", "Check syntax before running"));
    tip(checkSyntaxBeforeRunCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Csound, and the program with it, may crash during compilation before "
                          "any diagnostic reaches the console. This option runs a syntax check "
                          "before the full run with widget communication."));
    daemonCheckBox = check(frame, "daemonCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Daemon"));
    tip(daemonCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "Daemon mode: Csound does not exit when the CSD or orchestra is "
                          "missing, empty or fails to compile. Use with care: after syntax "
                          "errors Csound may keep running in an undefined state and crash, "
                          "taking the program with it. Without a score or events in the CsScore "
                          "tag Csound goes into daemon mode anyway."));
    // The label ends in a colon because the value is continued by limiterSpinBox in the same grid
    // row.
    limiterCheckBox = check(frame, "limiterCheckBox",
                            QT_TRANSLATE_NOOP("ConfigDialog", "Use limiter, limit to:"));
    limiterCheckBox->setChecked(true);
    limiterCheckBox->setToolTip(QString());
    limiterCheckBox->setWhatsThis(QString());
    limiterSpinBox = make<QDoubleSpinBox>(frame, "limiterSpinBox");
    // Zero cannot be chosen: an entry of 0 becomes 0.01, and anything above 1.0 becomes 1.0. The
    // range, the step and the two decimals belong together, since a smaller step such as 0.001
    // would be rounded away at two decimals.
    limiterSpinBox->setRange(0.01, 1.0);
    limiterSpinBox->setSingleStep(0.01);
    limiterSpinBox->setDecimals(2);
    limiterSpinBox->setValue(1.0);
    limiterSpinBox->setMaximumWidth(100);
    AdditionalFlagsCheckBox = check(frame, "AdditionalFlagsCheckBox",
                                    QT_TRANSLATE_NOOP("ConfigDialog", "Additional flags"));
    tip(AdditionalFlagsCheckBox,
        QT_TRANSLATE_NOOP("ConfigDialog", "Extra command line flags passed to Csound"));
    AdditionalFlagsLineEdit = make<QLineEdit>(frame, "AdditionalFlagsLineEdit");
    // A longer text is cut at this length when it is set, not refused, so the tail of a very long
    // flag line would be lost without a message.
    AdditionalFlagsLineEdit->setMaxLength(32760);
    AdditionalFlagsLineEdit->setMaximumWidth(600);
    AdditionalFlagsLineEdit->setEnabled(false);
    // The tip lists the flags as an HTML table. It is attached to the field, while the check box
    // has a short sentence of its own.
    tip(AdditionalFlagsLineEdit, flagsTip);
    label_6 = lab(frame, "label_6", QT_TRANSLATE_NOOP("ConfigDialog", "Jack Client Name"));
    JackNameLineEdit = make<QLineEdit>(frame, "JackNameLineEdit");
    JackNameLineEdit->setMaximumWidth(200);
    tip(JackNameLineEdit,
        QT_TRANSLATE_NOOP("ConfigDialog",
                          "<html><body><p>Use * for current filename.</p><p>This setting is used "
                          "only when jack is selected as the RT audio module.</p></body></html>"));
    // Check boxes go in column 0 and their values in column 2. Row numbers may have gaps, as rows
    // 5 and 6 do here, because a position is given with each call and does not depend on the order
    // of the calls.
    gridLayout_10->addWidget(BufferSizeCheckBox, 2, 0);
    gridLayout_10->addWidget(BufferSizeLineEdit, 2, 2);
    gridLayout_10->addWidget(HwBufferSizeCheckBox, 3, 0);
    gridLayout_10->addWidget(HwBufferSizeLineEdit, 3, 2);
    gridLayout_10->addWidget(multicoreCheckBox, 4, 0);
    gridLayout_10->addWidget(numThreadsSpinBox, 4, 2);
    gridLayout_10->addWidget(sampleAccurateCheckBox, 7, 0);
    gridLayout_10->addWidget(realtimeCheckBox, 9, 0);
    // Spans columns 0 to 2 because nothing stands beside it; the long caption can use the width of
    // the value column as well.
    gridLayout_10->addWidget(checkSyntaxBeforeRunCheckBox, 10, 0, 1, 3);
    gridLayout_10->addWidget(daemonCheckBox, 11, 0);
    gridLayout_10->addWidget(limiterCheckBox, 12, 0);
    gridLayout_10->addWidget(limiterSpinBox, 12, 2);
    gridLayout_10->addWidget(AdditionalFlagsCheckBox, 13, 0);
    gridLayout_10->addWidget(AdditionalFlagsLineEdit, 13, 2);
    gridLayout_10->addWidget(label_6, 14, 0);
    gridLayout_10->addWidget(JackNameLineEdit, 14, 2);
    // The four rules of this page. Their boxes start unchecked and their fields were disabled
    // above, so the first toggled(true) enables a field that was greyed out until then.
    follow(BufferSizeCheckBox, {BufferSizeLineEdit});
    follow(HwBufferSizeCheckBox, {HwBufferSizeLineEdit});
    follow(multicoreCheckBox, {numThreadsSpinBox});
    follow(AdditionalFlagsCheckBox, {AdditionalFlagsLineEdit});

    // General
    tab = make<QWidget>(nullptr, "tab");
    // The rest of the page is arranged in this grid near the end of the section, after the group
    // boxes exist. Here the layout is just attached to the page.
    gridLayout_general = new QGridLayout(tab);
    gridLayout_general->setObjectName(QStringLiteral("gridLayout_general"));
    groupBox_8 =
        group(tab, "groupBox_8", QT_TRANSLATE_NOOP("ConfigDialog", "Run Utilities using:"));
    {
        // A local variable is enough, as the group box passed to the constructor owns the layout.
        // The braces around these sections let the name `layout` be used again for the next group.
        auto *layout = new QVBoxLayout(groupBox_8);
        // The two radio buttons exclude one another because they share the parent groupBox_8; no
        // button group is needed. Moving one of them to another parent would end that. Neither is
        // checked here, so the group starts without a choice.
        ApiRadioButton = make<QRadioButton>(groupBox_8, "ApiRadioButton");
        text(ApiRadioButton, QT_TRANSLATE_NOOP("ConfigDialog", "Csound API"));
        ExternalRadioButton = make<QRadioButton>(groupBox_8, "ExternalRadioButton");
        text(ExternalRadioButton, QT_TRANSLATE_NOOP("ConfigDialog", "External shell"));
        layout->addWidget(ApiRadioButton);
        layout->addWidget(ExternalRadioButton);
    }
    groupBox_13 = group(tab, "groupBox_13",
                        QT_TRANSLATE_NOOP("ConfigDialog", "Interface language (Requires restart)"));
    {
        auto *layout = new QVBoxLayout(groupBox_13);
        // Starts empty; this function knows nothing of the languages that exist. The caption of
        // the group tells the user that a change needs a restart.
        languageComboBox = make<QComboBox>(groupBox_13, "languageComboBox");
        languageComboBox->setMaximumWidth(234);
        layout->addWidget(languageComboBox);
    }
    groupBox_14 =
        group(tab, "groupBox_14", QT_TRANSLATE_NOOP("ConfigDialog", "Performance tweaks"));
    {
        auto *layout = new QVBoxLayout(groupBox_14);
        noMessagesCheckBox = check(groupBox_14, "noMessagesCheckBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "No messages to consoles"));
        noBufferCheckBox = check(groupBox_14, "noBufferCheckBox",
                                 QT_TRANSLATE_NOOP("ConfigDialog", "Disable recording and scopes"));
        noEventsCheckBox =
            check(groupBox_14, "noEventsCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Disable realtime score events"));
        noPythonCheckBox = check(groupBox_14, "noPythonCheckBox",
                                 QT_TRANSLATE_NOOP("ConfigDialog", "Disable python callback"));
        for (QCheckBox *box :
             {noMessagesCheckBox, noBufferCheckBox, noEventsCheckBox, noPythonCheckBox})
            layout->addWidget(box);
    }
    groupBox_9 = group(tab, "groupBox_9", QT_TRANSLATE_NOOP("ConfigDialog", "Record button"));
    {
        auto *layout = new QHBoxLayout(groupBox_9);
        label_21 =
            lab(groupBox_9, "label_21", QT_TRANSLATE_NOOP("ConfigDialog", "Record sample format"));
        sampleFormatComboBox = make<QComboBox>(groupBox_9, "sampleFormatComboBox");
        sampleFormatComboBox->setMinimumWidth(100);
        // Positions 0, 1 and 2 stand for 16 bit, 24 bit and float. The wording can be translated,
        // so the index is the stable part of the choice.
        items(sampleFormatComboBox, {QT_TRANSLATE_NOOP("ConfigDialog", "16 Bit Int"),
                                     QT_TRANSLATE_NOOP("ConfigDialog", "24 Bit Int"),
                                     QT_TRANSLATE_NOOP("ConfigDialog", "32 bit float")});
        // Static, as both tip closures below keep the pointer. The label and the combo box carry
        // the same warning that this format has nothing to do with the one on the Run page.
        static const char formatTip[] = QT_TRANSLATE_NOOP(
            "ConfigDialog", "<html><body><p>Format of the generated sound file when recording "
                            "via the recording button in Tonelith.</p><p><b>This is NOT the same "
                            "as offline rendering.</b></p></body></html>");
        tip(label_21, formatTip);
        tip(sampleFormatComboBox, formatTip);
        layout->addWidget(label_21);
        layout->addWidget(sampleFormatComboBox);
    }
    groupBox = group(tab, "groupBox", QT_TRANSLATE_NOOP("ConfigDialog", "Colour theme"));
    {
        auto *layout = new QHBoxLayout(groupBox);
        label_31 = lab(groupBox, "label_31", QT_TRANSLATE_NOOP("ConfigDialog", "Theme:"));
        themeComboBox = make<QComboBox>(groupBox, "themeComboBox");
        // Four entries with fixed positions 0 to 3. currentText() gives the translated word, so a
        // comparison with "dark" would fail in another interface language, while index 2 is the
        // light theme in each of them.
        items(themeComboBox,
              {QT_TRANSLATE_NOOP("ConfigDialog", "auto"), QT_TRANSLATE_NOOP("ConfigDialog", "dark"),
               QT_TRANSLATE_NOOP("ConfigDialog", "light"),
               QT_TRANSLATE_NOOP("ConfigDialog", "light classic")});
        layout->addWidget(label_31);
        layout->addWidget(themeComboBox);
        layout->addItem(hSpacer());
    }
    groupBox_6 = group(tab, "groupBox_6", QT_TRANSLATE_NOOP("ConfigDialog", "Console"));
    {
        auto *outer = new QVBoxLayout(groupBox_6);
        consoleFontLayout = new QGridLayout();
        consoleFontLayout->setObjectName(QStringLiteral("consoleFontLayout"));
        outer->addLayout(consoleFontLayout);
        label_11 = lab(groupBox_6, "label_11", QT_TRANSLATE_NOOP("ConfigDialog", "Font"));
        // QFontComboBox fills itself with the installed font families, so it needs neither entries
        // nor texts from m_texts.
        consoleFontComboBox = make<QFontComboBox>(groupBox_6, "consoleFontComboBox");
        label_23 = lab(groupBox_6, "label_23", QT_TRANSLATE_NOOP("ConfigDialog", "Font Color"));
        // Gets no caption and no colour here. ConfigDialog::pickColor takes a colour together with
        // a button, and this is one of the buttons meant for it.
        consoleFontColorPushButton = make<QPushButton>(groupBox_6, "consoleFontColorPushButton");
        label_15 = lab(groupBox_6, "label_15", QT_TRANSLATE_NOOP("ConfigDialog", "Size"));
        consoleFontSizeComboBox = make<QComboBox>(groupBox_6, "consoleFontSizeComboBox");
        consoleFontSizeComboBox->setMaximumWidth(80);
        // Plain numbers are added directly, without items(), because they need no translation. The
        // list has 13 sizes and differs from the editor's 15, so an index cannot be carried over:
        // size 18 is index 7 here and index 9 in fontSizeComboBox.
        consoleFontSizeComboBox->addItems(
            {QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
             QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("18"),
             QStringLiteral("20"), QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("36"),
             QStringLiteral("48")});
        label_24 =
            lab(groupBox_6, "label_24", QT_TRANSLATE_NOOP("ConfigDialog", "Background Color"));
        consoleBgColorPushButton = make<QPushButton>(groupBox_6, "consoleBgColorPushButton");
        label_27 = lab(groupBox_6, "label_27", QT_TRANSLATE_NOOP("ConfigDialog", "Buffer size"));
        consoleBufferComboBox = make<QComboBox>(groupBox_6, "consoleBufferComboBox");
        consoleBufferComboBox->setMaximumWidth(80);
        // Two numbers and one word, so the text of the last entry does not convert to an integer.
        // Code that reads the size has to treat index 2 separately.
        items(consoleBufferComboBox,
              {"256", "1024", QT_TRANSLATE_NOOP("ConfigDialog", "No limit")});
        consoleFontLayout->addWidget(label_11, 0, 0);
        consoleFontLayout->addWidget(consoleFontComboBox, 0, 1, 1, 2);
        consoleFontLayout->addWidget(label_23, 0, 3);
        consoleFontLayout->addWidget(consoleFontColorPushButton, 0, 4);
        consoleFontLayout->addWidget(label_15, 1, 0);
        consoleFontLayout->addWidget(consoleFontSizeComboBox, 1, 1);
        consoleFontLayout->addWidget(label_24, 1, 3);
        consoleFontLayout->addWidget(consoleBgColorPushButton, 1, 4);
        // The spacer behind the last column takes the spare width, which keeps the fields and the
        // two colour buttons close together on the left.
        consoleFontLayout->addItem(hSpacer(), 1, 5);
        consoleFontLayout->addWidget(label_27, 2, 0);
        consoleFontLayout->addWidget(consoleBufferComboBox, 2, 1);
    }
    keyRepeatCheckBox = check(tab, "keyRepeatCheckBox",
                              QT_TRANSLATE_NOOP("ConfigDialog", "Allow key repeats for sensekey"));
    debugLiveEventsCheckBox =
        check(tab, "debugLiveEventsCheckBox",
              QT_TRANSLATE_NOOP("ConfigDialog", "Debug mode for Live Event Sheet"));
    simultaneousCheckBox =
        check(tab, "simultaneousCheckBox",
              QT_TRANSLATE_NOOP("ConfigDialog", "Allow simultaneous play (May have problems with "
                                                "portmidi,coreaudio, and alsa audio) "));
    {
        // Created without a parent and adopted when gridLayout_general takes it in addLayout
        // below. The three check boxes already have the page as their parent, so they are not left
        // without an owner in the meantime.
        auto *loose = new QVBoxLayout();
        loose->addWidget(keyRepeatCheckBox);
        loose->addWidget(debugLiveEventsCheckBox);
        loose->addWidget(simultaneousCheckBox);
        auto *debugRow = new QHBoxLayout();
        label_40 = lab(
            tab, "label_40",
            QT_TRANSLATE_NOOP("ConfigDialog", "Html remote debugging port (requires restart): "));
        debugPortSpinBox = make<QSpinBox>(tab, "debugPortSpinBox");
        debugPortSpinBox->setMaximumWidth(100);
        // The full span of a 16-bit port number. The default maximum of a QSpinBox is 99, so
        // without this call a usual port would be clamped to 99.
        debugPortSpinBox->setRange(0, 65535);
        debugRow->addWidget(label_40);
        debugRow->addWidget(debugPortSpinBox);
        debugRow->addItem(hSpacer());
        gridLayout_general->addWidget(groupBox_8, 0, 0);
        gridLayout_general->addWidget(groupBox_13, 0, 1);
        // Spans rows 1 and 2, so the tall performance box stands beside two lower boxes: recording
        // in row 1 and the theme in row 2. The console box below it spans both columns.
        gridLayout_general->addWidget(groupBox_14, 1, 0, 2, 1);
        gridLayout_general->addWidget(groupBox_9, 1, 1);
        gridLayout_general->addWidget(groupBox, 2, 1);
        gridLayout_general->addWidget(groupBox_6, 3, 0, 1, 2);
        gridLayout_general->addLayout(loose, 4, 0, 1, 2);
        gridLayout_general->addLayout(debugRow, 7, 0, 2, 2);
        // Row 10 is the last row of the page; the spacer takes the height that is left and keeps
        // the rows above from drifting apart.
        gridLayout_general->addItem(vSpacer(), 10, 0);
    }

    // Editor
    tab_4 = make<QWidget>(nullptr, "tab_4");
    {
        auto *page = new QGridLayout(tab_4);
        groupBox_5 = group(tab_4, "groupBox_5", QT_TRANSLATE_NOOP("ConfigDialog", "Editor"));
        auto *forms = new QHBoxLayout(groupBox_5);
        auto *left = new QFormLayout();
        auto *right = new QFormLayout();
        // The default alignment of a form layout comes from the platform's style, which can centre
        // the form or set its labels to the right. Fixing both values makes the two columns start
        // at the same edge on each platform.
        for (QFormLayout *form : {left, right}) {
            form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
            form->setLabelAlignment(Qt::AlignLeft);
        }
        forms->addLayout(left);
        forms->addLayout(right);
        label = make<QLabel>(groupBox_5, "label");
        text(label, QT_TRANSLATE_NOOP("ConfigDialog", "Font"));
        fontComboBox = make<QFontComboBox>(groupBox_5, "fontComboBox");
        fontComboBox->setMaximumWidth(200);
        label_2 = make<QLabel>(groupBox_5, "label_2");
        text(label_2, QT_TRANSLATE_NOOP("ConfigDialog", "Size"));
        fontSizeComboBox = make<QComboBox>(groupBox_5, "fontSizeComboBox");
        fontSizeComboBox->setFixedWidth(100);
        // Two more sizes than the console list, 13 and 16. The entries are plain text, so finding
        // a stored size means searching by text, and a size that is missing here, such as 15, has
        // no entry to select.
        fontSizeComboBox->addItems(
            {QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
             QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"),
             QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"),
             QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("48")});
        // The style sheet replaces part of the native look of the box, so its margins and padding
        // have to be given here. The line ending box gets the same string to keep the rows alike.
        fontSizeComboBox->setStyleSheet(
            QStringLiteral("margin-top: 2; margin-bottom: 2; padding: 2"));
        label_34 = make<QLabel>(groupBox_5, "label_34");
        text(label_34, QT_TRANSLATE_NOOP("ConfigDialog", "Line Ending Mode"));
        lineEndingComboBox = make<QComboBox>(groupBox_5, "lineEndingComboBox");
        lineEndingComboBox->setFixedWidth(100);
        // Unix is index 0 and Windows index 1; the closure rewrites the words on a language change
        // but leaves these positions.
        items(lineEndingComboBox, {QT_TRANSLATE_NOOP("ConfigDialog", "Unix"),
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Windows")});
        lineEndingComboBox->setStyleSheet(
            QStringLiteral("margin-top: 2; margin-bottom: 2; padding: 2"));
        label_19 = make<QLabel>(groupBox_5, "label_19");
        text(label_19, QT_TRANSLATE_NOOP("ConfigDialog", "Tab Width"));
        tabWidthSpinBox = make<QSpinBox>(groupBox_5, "tabWidthSpinBox");
        tabWidthSpinBox->setFixedWidth(100);
        // The arrows move in steps of ten, for example from 40 to 50, but the step does not
        // restrict typing: 45 is accepted. The range does restrict it, so 5 cannot be entered as a
        // final value.
        tabWidthSpinBox->setRange(10, 120);
        tabWidthSpinBox->setSingleStep(10);
        tabWidthSpinBox->setStyleSheet(QStringLiteral("margin-top: 2; margin-bottom: 2"));
        left->addRow(label, fontComboBox);
        left->addRow(label_2, fontSizeComboBox);
        left->addRow(label_34, lineEndingComboBox);
        left->addRow(label_19, tabWidthSpinBox);

        tabIndentCheckBox = check(groupBox_5, "tabIndentCheckBox",
                                  QT_TRANSLATE_NOOP("ConfigDialog", "Tab key always indents"));
        wrapLinesCheckBox =
            check(groupBox_5, "wrapLinesCheckBox", QT_TRANSLATE_NOOP("ConfigDialog", "Wrap Lines"));
        autoCompleteCheckBox =
            check(groupBox_5, "autoCompleteCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Autocomplete while typing"));
        tip(autoCompleteCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "<html><body><p>If on, the autocompletion menu is shown after the "
                              "given number of idle ms.</p><p>Autocompletion can also be started "
                              "by hand from the menu entry Edit/Autocomplete or its keyboard "
                              "shortcut.</p></body></html>"));
        autoCompleteDelaySpinBox = make<QSpinBox>(groupBox_5, "autoCompleteDelaySpinBox");
        // Zero is allowed. The suffix set below is display only: value() still returns the bare
        // number, 200 for a field that shows "200 ms".
        autoCompleteDelaySpinBox->setRange(0, 500);
        autoCompleteDelaySpinBox->setSingleStep(10);
        autoCompleteDelaySpinBox->setSuffix(QStringLiteral(" ms"));
        autoCompleteDelaySpinBox->setMinimumWidth(80);
        tip(autoCompleteDelaySpinBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "Time delay (in ms) after which the autocomplete menu is displayed"));
        autoParameterModeCheckBox =
            check(groupBox_5, "autoParameterModeCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Show signature after autocomplete"));
        highlightScoreCheckBox =
            check(groupBox_5, "highlightScoreCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Score syntax highlighting"));
        tip(highlightScoreCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "<html><body><p>Apply syntax highlighting to the score.</p><p>In "
                              "very long scores, deactivating syntax highlighting can reduce "
                              "loading time significantly</p></body></html>"));
        lineNumbersCheckBox = check(groupBox_5, "lineNumbersCheckBox",
                                    QT_TRANSLATE_NOOP("ConfigDialog", "Show line numbers"));
        tabShortcutActiveCheckBox = check(
            groupBox_5, "tabShortcutActiveCheckBox",
            QT_TRANSLATE_NOOP("ConfigDialog", "Switch tabs with Alt/Ctrl+[1-9]  (Restart needed)"));
        tip(tabShortcutActiveCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog", "Switch tabs using alt+[1-9] or control+[1-9] "
                                              "depending on the platform. Requires restart "));
        tabCloseButtonCheckBox = check(groupBox_5, "tabCloseButtonCheckBox",
                                       QT_TRANSLATE_NOOP("ConfigDialog", "Show tab close button"));
        right->addRow(tabIndentCheckBox);
        right->addRow(wrapLinesCheckBox);
        // The two-argument form puts the check box where a label would stand and the delay in the
        // field column. The calls with one argument let the check box span both columns.
        right->addRow(autoCompleteCheckBox, autoCompleteDelaySpinBox);
        right->addRow(autoParameterModeCheckBox);
        right->addRow(highlightScoreCheckBox);
        right->addRow(lineNumbersCheckBox);
        right->addRow(tabShortcutActiveCheckBox);
        right->addRow(tabCloseButtonCheckBox);

        groupBox_10 = group(tab_4, "groupBox_10", QT_TRANSLATE_NOOP("ConfigDialog", "Behavior"));
        auto *behavior = new QGridLayout(groupBox_10);
        toolbarCheckBox = check(groupBox_10, "toolbarCheckBox",
                                QT_TRANSLATE_NOOP("ConfigDialog", "Show Toolbars"));
        autoplayCheckBox =
            check(groupBox_10, "autoplayCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Autoplay files when launched from file"));
        iconTextCheckBox = check(groupBox_10, "iconTextCheckBox",
                                 QT_TRANSLATE_NOOP("ConfigDialog", "Show text for toolbar icons"));
        askIfTemporaryCheckBox =
            check(groupBox_10, "askIfTemporaryCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Ask when playing a temporary file"));
        lockToolbarCheckBox = check(groupBox_10, "lockToolbarCheckBox",
                                    QT_TRANSLATE_NOOP("ConfigDialog", "Lock Toolbars"));
        tip(lockToolbarCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog", "Lock the toolbars in place, remove handle"));
        saveChangesCheckBox =
            check(groupBox_10, "saveChangesCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Save changes automatically on run"));
        // Label and spin box get a row layout of their own so they stay side by side. The row is
        // put into columns 0 and 1 of the grid below, which also makes the grid its owner.
        auto *iconRow = new QHBoxLayout();
        toolbarIconSizeLabel = lab(groupBox_10, "toolbarIconSizeLabel",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Toolbar Icon Size"));
        toolbarIconSizeSpinBox = make<QSpinBox>(groupBox_10, "toolbarIconSizeSpinBox");
        // Sizes outside 14 to 48 are clamped, so an icon size of 64 would show, and be read back,
        // as 48.
        toolbarIconSizeSpinBox->setRange(14, 48);
        toolbarIconSizeSpinBox->setSuffix(QStringLiteral(" px"));
        toolbarIconSizeSpinBox->setMinimumWidth(80);
        iconRow->addWidget(toolbarIconSizeLabel);
        iconRow->addWidget(toolbarIconSizeSpinBox);
        autoJoinCheckBox =
            check(groupBox_10, "autoJoinCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Automatically Join orc/sco files"));
        auto *depthRow = new QHBoxLayout();
        label_35 = lab(groupBox_10, "label_35",
                       QT_TRANSLATE_NOOP("ConfigDialog", "Favorites/Scripts menus max. depth"));
        menusDepthSpinBox = make<QSpinBox>(groupBox_10, "menusDepthSpinBox");
        // The same limits a QSpinBox has by default, written out so that the permitted depth can
        // be seen. Zero is a valid entry.
        menusDepthSpinBox->setRange(0, 99);
        depthRow->addWidget(label_35);
        depthRow->addWidget(menusDepthSpinBox);
        rememberFileCheckBox =
            check(groupBox_10, "rememberFileCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Remember open files from previous session"));
        // The left block uses columns 0 and 1, the right one column 3, with a spacer in column 2
        // of row 6 to hold them apart. The row numbers have gaps, but both blocks use the same
        // ones, which keeps the pairs level.
        behavior->addWidget(toolbarCheckBox, 0, 0, 1, 2);
        behavior->addWidget(autoplayCheckBox, 0, 3);
        behavior->addItem(hSpacer(), 0, 4);
        behavior->addWidget(iconTextCheckBox, 3, 0, 1, 2);
        behavior->addWidget(askIfTemporaryCheckBox, 3, 3);
        behavior->addWidget(lockToolbarCheckBox, 4, 0, 1, 2);
        behavior->addWidget(saveChangesCheckBox, 4, 3);
        behavior->addLayout(iconRow, 6, 0, 1, 2);
        behavior->addItem(hSpacer(), 6, 2);
        behavior->addWidget(autoJoinCheckBox, 6, 3);
        behavior->addLayout(depthRow, 10, 0, 1, 2);
        behavior->addWidget(rememberFileCheckBox, 10, 3);
        page->addWidget(groupBox_5, 0, 0);
        page->addWidget(groupBox_10, 3, 0);
        // The page's own grid has the two group boxes in rows 0 and 3; this row below them takes
        // the leftover height.
        page->addItem(vSpacer(), 4, 0);
        follow(toolbarCheckBox, {iconTextCheckBox, lockToolbarCheckBox, toolbarIconSizeSpinBox});
    }

    // Widgets
    tab_6 = make<QWidget>(nullptr, "tab_6");
    {
        auto *page = new QVBoxLayout(tab_6);
        groupBox_7 = group(tab_6, "groupBox_7", QT_TRANSLATE_NOOP("ConfigDialog", "Widgets"));
        auto *column = new QVBoxLayout(groupBox_7);
        widgetsCheckBox = check(groupBox_7, "widgetsCheckBox",
                                QT_TRANSLATE_NOOP("ConfigDialog", "Enable Widgets"));
        midiCcToCurrentPageOnlyCheckBox =
            check(groupBox_7, "midiCcToCurrentPageOnlyCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "MIDI CC to current page only"));
        saveWidgetsCheckBox = check(groupBox_7, "saveWidgetsCheckBox",
                                    QT_TRANSLATE_NOOP("ConfigDialog", "Save widgets in csd file"));
        showWidgetsOnRunCheckBox = check(groupBox_7, "showWidgetsOnRunCheckBox",
                                         QT_TRANSLATE_NOOP("ConfigDialog", "Show Widgets on Play"));
        tip(showWidgetsOnRunCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "Make the widget panel visible when a csd is played"));
        showTooltipsCheckBox =
            check(groupBox_7, "showTooltipsCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Show Tooltips for widgets"));
        openPropertiesCheckBox =
            check(groupBox_7, "openPropertiesCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Open Properties when creating widget"));
        tip(openPropertiesCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog", "Automatically open properties dialog when a new "
                                              "widget is created"));
        widgetsIndependentCheckBox =
            check(groupBox_7, "widgetsIndependentCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog",
                                    "Widgets are an independent window (requires restart)"));
        oldFormatCheckBox = check(groupBox_7, "oldFormatCheckBox",
                                  QT_TRANSLATE_NOOP("ConfigDialog", "Store Old Widget Format"));
        tip(oldFormatCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "Store old widget format section in csd file, to allow older "
                              "versions of Tonelith to load most of the widget characteristics "
                              "from the file"));
        // Static and shared: the check box that enables FLTK and the one that moves such files to
        // the terminal show the same advice.
        static const char fltkTip[] = QT_TRANSLATE_NOOP(
            "ConfigDialog", "FLTK widgets from Csound can crash when running using the API. "
                            "Preferably leave unchecked and run Csound from the terminal");
        enableFLTKCheckBox = check(groupBox_7, "enableFLTKCheckBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Enable FLTK"));
        tip(enableFLTKCheckBox, fltkTip);
        terminalFLTKCheckBox =
            check(groupBox_7, "terminalFLTKCheckBox",
                  QT_TRANSLATE_NOOP("ConfigDialog", "Run FLTK csds in Terminal"));
        tip(terminalFLTKCheckBox, fltkTip);
        // The order of this list is the order on the screen. The braced list needs no casts, as
        // its elements are pointers of one type, and the new position of a box is a matter of
        // moving it here.
        for (QCheckBox *box : {widgetsCheckBox, midiCcToCurrentPageOnlyCheckBox,
                               saveWidgetsCheckBox, showWidgetsOnRunCheckBox, showTooltipsCheckBox,
                               openPropertiesCheckBox, widgetsIndependentCheckBox,
                               oldFormatCheckBox, enableFLTKCheckBox, terminalFLTKCheckBox})
            column->addWidget(box);
        column->addSpacing(8);
        auto *fontRow = new QHBoxLayout();
        label_32 = lab(groupBox_7, "label_32", QT_TRANSLATE_NOOP("ConfigDialog", "Font scaling"));
        // Both font spin boxes keep the defaults of QDoubleSpinBox, which are 0.00 to 99.99 with
        // two decimals and a step of 1. A number with more decimals is rounded when it is set:
        // 1.125 cannot be kept exactly.
        fontScalingSpinBox = make<QDoubleSpinBox>(groupBox_7, "fontScalingSpinBox");
        label_33 = lab(groupBox_7, "label_33", QT_TRANSLATE_NOOP("ConfigDialog", "Font offset"));
        fontOffsetSpinBox = make<QDoubleSpinBox>(groupBox_7, "fontOffsetSpinBox");
        fontRow->addWidget(label_32);
        fontRow->addWidget(fontScalingSpinBox);
        fontRow->addItem(hSpacer());
        fontRow->addWidget(label_33);
        fontRow->addWidget(fontOffsetSpinBox);
        fontRow->addItem(hSpacer());
        column->addLayout(fontRow);
        column->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));
        // A group box within the group box: its parent is groupBox_7, and it is added to that
        // box's column instead of the page.
        horizontalGroupBox = group(groupBox_7, "horizontalGroupBox",
                                   QT_TRANSLATE_NOOP("ConfigDialog", "Graphs / Scopes"));
        auto *rateRow = new QHBoxLayout(horizontalGroupBox);
        label_13 =
            lab(horizontalGroupBox, "label_13", QT_TRANSLATE_NOOP("ConfigDialog", "Update Rate"));
        graphUpdateRateSpinBox = make<QSpinBox>(horizontalGroupBox, "graphUpdateRateSpinBox");
        // Values are clamped to 8 and 60, so zero cannot reach code that divides by the rate it
        // reads from this control.
        graphUpdateRateSpinBox->setRange(8, 60);
        tip(graphUpdateRateSpinBox,
            QT_TRANSLATE_NOOP("ConfigDialog", "Update rate for graphs and scopes"));
        rateRow->addWidget(label_13);
        rateRow->addWidget(graphUpdateRateSpinBox);
        rateRow->addItem(hSpacer());
        column->addWidget(horizontalGroupBox);
        page->addWidget(groupBox_7);
        page->addItem(vSpacer());
        follow(enableFLTKCheckBox, {terminalFLTKCheckBox});
    }

    // Environment
    tab_3 = make<QWidget>(nullptr, "tab_3");
    {
        auto *page = new QVBoxLayout(tab_3);
        frame_3 = make<QFrame>(tab_3, "frame_3");
        auto *frameGrid = new QGridLayout(frame_3);
        frameGrid->setObjectName(QStringLiteral("gridLayout"));
        environLayout = new QGridLayout();
        environLayout->setObjectName(QStringLiteral("environLayout"));
        environLayout->setVerticalSpacing(4);
        // Gives the spare width to column 2, where addPathRow puts the line edits. The labels and
        // the "..." buttons in columns 0 and 3 keep the width they need.
        environLayout->setColumnStretch(2, 1);
        frameGrid->addLayout(environLayout, 0, 0);
        page->addWidget(frame_3);
        // Binds addPathRow to this page's grid and frame, so a row needs just its number, its
        // first widget and the two members to fill. The members are passed on by reference and are
        // set when the call returns. The first widget has to be created before the call, since it
        // is passed as a pointer value.
        const auto row = [this](int index, QWidget *first, QLineEdit *&edit, const char *editName,
                                QToolButton *&button, const char *buttonName) {
            addPathRow(environLayout, frame_3, index, first, edit, editName, button, buttonName);
        };
        label_7 = lab(frame_3, "label_7", QT_TRANSLATE_NOOP("ConfigDialog", "Html Doc Directory"));
        row(0, label_7, CsdocdirLineEdit, "CsdocdirLineEdit", csdocdirToolButton,
            "csdocdirToolButton");
        // The variable name serves as the source text and has no extraction mark, so it appears as
        // written. It is in m_texts all the same: each retranslateUi run puts this text back, and
        // a different label given to the box from outside, as ConfigDialog::nameLinkedVariables
        // does for such controls, has to be set again afterwards.
        Opcode7dir64CheckBox = check(frame_3, "Opcode7dir64CheckBox", "OPCODE7DIR64");
        row(1, Opcode7dir64CheckBox, Opcode7dir64LineEdit, "Opcode7dir64LineEdit",
            opcode7dir64ToolButton, "opcode7dir64ToolButton");
        IncdirCheckBox = check(frame_3, "IncdirCheckBox", "INCDIR");
        row(3, IncdirCheckBox, IncdirLineEdit, "IncdirLineEdit", incdirToolButton,
            "incdirToolButton");
        SadirCheckBox = check(frame_3, "SadirCheckBox", "SADIR");
        row(4, SadirCheckBox, SadirLineEdit, "SadirLineEdit", sadirToolButton, "sadirToolButton");
        SsdirCheckBox = check(frame_3, "SsdirCheckBox", "SSDIR");
        row(5, SsdirCheckBox, SsdirLineEdit, "SsdirLineEdit", ssdirToolButton, "ssdirToolButton");
        SfdirCheckBox = check(frame_3, "SfdirCheckBox", "SFDIR");
        row(6, SfdirCheckBox, SfdirLineEdit, "SfdirLineEdit", sfdirToolButton, "sfdirToolButton");
        // The row() calls leave out 2 and 7. These fixed gaps of 8 pixels fill the two free rows
        // and divide the list into blocks: documentation and plugins, then the Csound directories,
        // then the rest. As positions are explicit, adding the spacer after later rows changes
        // nothing.
        environLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), 2,
                               0);
        environLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), 7,
                               0);
        // The first row after the second gap. A row inserted above it means renumbering the calls
        // below, because two widgets given the same cell would be drawn over one another.
        rawWaveCheckBox = check(frame_3, "rawWaveCheckBox", "RAWWAVE_PATH");
        row(8, rawWaveCheckBox, rawWaveLineEdit, "rawWaveLineEdit", rawWaveToolButton,
            "rawWaveToolButton");
        label_28 = lab(frame_3, "label_28", QT_TRANSLATE_NOOP("ConfigDialog", "Favorite dir"));
        row(9, label_28, favoriteLineEdit, "favoriteLineEdit", favoriteToolButton,
            "favoriteToolButton");
        label_42 = lab(frame_3, "label_42", QT_TRANSLATE_NOOP("ConfigDialog", "Examples dir"));
        row(10, label_42, examplePathlineEdit, "examplePathlineEdit", examplePathToolButton,
            "examplePathToolButton");
        pythonDirlabel =
            lab(frame_3, "pythonDirlabel", QT_TRANSLATE_NOOP("ConfigDialog", "Python Script Dir "));
        row(11, pythonDirlabel, pythonDirLineEdit, "pythonDirLineEdit", pythonDirToolButton,
            "pythonDirToolButton");
        label_29 = lab(frame_3, "label_29", QT_TRANSLATE_NOOP("ConfigDialog", "Python Executable"));
        row(12, label_29, pythonExecutableLineEdit, "pythonExecutableLineEdit",
            pythonExecutableToolButton, "pythonExecutableToolButton");
        label_36 = lab(frame_3, "label_36", QT_TRANSLATE_NOOP("ConfigDialog", "Csound Executable"));
        row(13, label_36, csoundExecutableLineEdit, "csoundExecutableLineEdit",
            csoundExecutableToolButton, "csoundExecutableToolButton");
        label_30 = lab(frame_3, "label_30", QT_TRANSLATE_NOOP("ConfigDialog", "Log file"));
        row(14, label_30, logFileLineEdit, "logFileLineEdit", logFileToolButton,
            "logFileToolButton");
        label_25 = lab(frame_3, "label_25", QT_TRANSLATE_NOOP("ConfigDialog", "VornApp SDK Dir"));
        row(15, label_25, sdkLineEdit, "sdkLineEdit", sdkToolButton, "sdkToolButton");
        for (QWidget *disabled :
             {static_cast<QWidget *>(label_25), static_cast<QWidget *>(sdkLineEdit),
              static_cast<QWidget *>(sdkToolButton)})
            disabled->setEnabled(false);
        // The last path row, 16. The spacer that follows takes row 17, so a further path belongs
        // between them and moves the spacer on.
        label_39 =
            lab(frame_3, "label_39", QT_TRANSLATE_NOOP("ConfigDialog", "Template directory"));
        row(16, label_39, templateLineEdit, "templateLineEdit", templateToolButton,
            "templateToolButton");
        environLayout->addItem(vSpacer(), 17, 0);
        page->addItem(vSpacer());

        // The tips of this page come after the rows because row() is what sets the line edit
        // members. tip() copies the pointer when it is called; placed above the matching row() it
        // would store an unset one, and the closing retranslateUi would write through it.
        tip(label_7,
            QT_TRANSLATE_NOOP("ConfigDialog", "Selects the location of the html documentation"));
        tip(CsdocdirLineEdit,
            QT_TRANSLATE_NOOP("ConfigDialog", "Path to the html folder with the manual"));
        tip(Opcode7dir64CheckBox,
            QT_TRANSLATE_NOOP(
                "ConfigDialog",
                "<html><body><p>Defines the location of csound opcode plugins for "
                "the double precision (64-bit) version.</p><p><b>WARNING</b>: use "
                "only for the case were multiple installations of csound "
                "coexist.</p><p>Otherwise csound should be able to find its own "
                "builtin plugins without this variable being set.</p></body></html>"));
        tip(Opcode7dir64LineEdit,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "<html><body><p>Defines the location of csound plugins for the "
                              "64-bit precision version.</p><p>External plugins should be "
                              "installed in this folder</p></body></html>"));
        // Static, like the other shared tips of this page: the check box and the line edit each
        // keep a closure with the same address. Where the two need different words, as with SSDIR
        // and SFDIR, they get separate literals instead.
        static const char incdirTip[] = QT_TRANSLATE_NOOP(
            "ConfigDialog",
            "Include directory. Specifies the location of files used by #include statements. ");
        tip(IncdirCheckBox, incdirTip);
        tip(IncdirLineEdit, incdirTip);
        static const char sadirTip[] = QT_TRANSLATE_NOOP(
            "ConfigDialog", "Default directory for analysis files. Used if no full path is given "
                            "for analysis files. ");
        tip(SadirCheckBox, sadirTip);
        tip(SadirLineEdit, sadirTip);
        tip(SsdirCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "<html><body><p>Default directory for input (source) audio and "
                              "MIDI files. Used if no full path is given for sound files. May be "
                              "used in conjunction with SFDIR to set separate input and output "
                              "directories. Please note that MIDI files as well as audio files "
                              "are also sought inside SSDIR. </p></body></html>"));
        tip(SsdirLineEdit,
            QT_TRANSLATE_NOOP("ConfigDialog",
                              "<html><body><p>Default directory for input (source) audio and "
                              "MIDI files. Used if no full path is given for sound files. May be "
                              "used in conjunction with SFDIR to set separate input and output "
                              "directories. </p></body></html>"));
        tip(SfdirLineEdit,
            QT_TRANSLATE_NOOP("ConfigDialog", "Default directory for sound files. Used if no "
                                              "full path is given for sound files. "));
        tip(SfdirCheckBox,
            QT_TRANSLATE_NOOP("ConfigDialog", "\nDefault directory for sound files. Used if no "
                                              "full path is given for sound files. "));
        static const char rawWaveTip[] = QT_TRANSLATE_NOOP(
            "ConfigDialog", "<html><body><p>Used by the STK opcodes to find the raw wave files. "
                            "Only relevant if you are using STK wrapper opcodes like STKBowed or "
                            "STKBrass. </p></body></html>");
        tip(rawWaveCheckBox, rawWaveTip);
        tip(rawWaveLineEdit, rawWaveTip);
        tip(label_25, QT_TRANSLATE_NOOP("ConfigDialog",
                                        "Select the directory of the VornApp SDK to enable "
                                        "building of cross platform standalone applications."));
    }

    // External
    tab_5 = make<QWidget>(nullptr, "tab_5");
    {
        auto *page = new QGridLayout(tab_5);
        page->setObjectName(QStringLiteral("gridLayout_11"));
        groupBox_4 =
            group(tab_5, "groupBox_4", QT_TRANSLATE_NOOP("ConfigDialog", "External programs"));
        auto *grid = new QGridLayout(groupBox_4);
        // The counterpart of the helper on the environment page, bound to another grid. It
        // captures the local `grid` by value and is used just within this block. No column stretch
        // is set here; the line edits widen by their own size policy, while the buttons keep their
        // size.
        const auto row = [this, grid](int index, QLabel *first, QLineEdit *&edit,
                                      const char *editName, QToolButton *&button,
                                      const char *buttonName) {
            addPathRow(grid, groupBox_4, index, first, edit, editName, button, buttonName);
        };
        label_14 = lab(groupBox_4, "label_14", QT_TRANSLATE_NOOP("ConfigDialog", "Terminal"));
        row(0, label_14, TerminalLineEdit, "TerminalLineEdit", terminalToolButton,
            "terminalToolButton");
        label_16 = lab(groupBox_4, "label_16", QT_TRANSLATE_NOOP("ConfigDialog", "Wave Editor"));
        row(1, label_16, WaveEditorLineEdit, "WaveEditorLineEdit", waveEditorToolButton,
            "waveEditorToolButton");
        label_17 = lab(groupBox_4, "label_17", QT_TRANSLATE_NOOP("ConfigDialog", "Wave Player"));
        row(2, label_17, WavePlayerLineEdit, "WavePlayerLineEdit", wavePlayerToolButton,
            "wavePlayerToolButton");
        label_20 = lab(groupBox_4, "label_20", QT_TRANSLATE_NOOP("ConfigDialog", "Browser"));
        row(3, label_20, browserLineEdit, "browserLineEdit", browserToolButton,
            "browserToolButton");
        label_22 = lab(groupBox_4, "label_22", QT_TRANSLATE_NOOP("ConfigDialog", "Dot"));
        row(4, label_22, dotLineEdit, "dotLineEdit", dotToolButton, "dotToolButton");
        label_26 = lab(groupBox_4, "label_26", QT_TRANSLATE_NOOP("ConfigDialog", "PDF viewer"));
        row(5, label_26, pdfViewerLineEdit, "pdfViewerLineEdit", pdfViewerToolButton,
            "pdfViewerToolButton");
        // The spacer in the next row takes the leftover height, so the six program rows stay at
        // the top at their natural distance.
        page->addWidget(groupBox_4, 0, 0);
        page->addItem(vSpacer(), 1, 0);
    }

    // Template
    tab_7 = make<QWidget>(nullptr, "tab_7");
    {
        auto *page = new QGridLayout(tab_7);
        page->setObjectName(QStringLiteral("gridLayout_13"));
        groupBox_11 =
            group(tab_7, "groupBox_11", QT_TRANSLATE_NOOP("ConfigDialog", "csd Template"));
        auto *grid = new QGridLayout(groupBox_11);
        grid->setObjectName(QStringLiteral("gridLayout_14"));
        // A plain text editor, so a template is kept as characters and its angle-bracketed tags
        // are not taken for markup. No spacer follows on this page, and the editor grows with the
        // dialog.
        templateTextEdit = make<QPlainTextEdit>(groupBox_11, "templateTextEdit");
        auto *buttons = new QHBoxLayout();
        buttons->setObjectName(QStringLiteral("horizontalLayout"));
        // Put in front of the buttons, the spacer moves Clear and Default to the right below the
        // editor.
        buttons->addItem(hSpacer());
        clearTemplatePushButton = make<QPushButton>(groupBox_11, "clearTemplatePushButton");
        text(clearTemplatePushButton, QT_TRANSLATE_NOOP("ConfigDialog", "Clear"));
        defaultTemplatePushButton = make<QPushButton>(groupBox_11, "defaultTemplatePushButton");
        text(defaultTemplatePushButton, QT_TRANSLATE_NOOP("ConfigDialog", "Default"));
        buttons->addWidget(clearTemplatePushButton);
        buttons->addWidget(defaultTemplatePushButton);
        grid->addWidget(templateTextEdit, 0, 0);
        grid->addLayout(buttons, 1, 0);
        page->addWidget(groupBox_11, 0, 0);
    }

    // The order of these calls fixes the tab indexes: Run is 0 and Template is 7. The title table
    // below, the starting index and ConfigDialog::setCurrentTab, which accepts the first four,
    // depend on it. addTab takes ownership of the pages that were made without a parent. The
    // captions are empty until the closure below has run.
    editorTabWidget->addTab(tab_2, QString());
    editorTabWidget->addTab(tab_14, QString());
    editorTabWidget->addTab(tab, QString());
    editorTabWidget->addTab(tab_4, QString());
    editorTabWidget->addTab(tab_6, QString());
    editorTabWidget->addTab(tab_3, QString());
    editorTabWidget->addTab(tab_5, QString());
    editorTabWidget->addTab(tab_7, QString());
    // One closure writes the eight captions by index. The loop runs to the number of tabs, not to
    // the length of the table, so the table needs an entry for each tab in the same order: a ninth
    // tab without a title would make it read past the end of the array.
    m_texts.push_back([this] {
        static const char *const titles[] = {QT_TRANSLATE_NOOP("ConfigDialog", "Run"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "Advanced"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "General"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "Editor"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "Widgets"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "Environment"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "External"),
                                             QT_TRANSLATE_NOOP("ConfigDialog", "Template")};
        for (int i = 0; i < editorTabWidget->count(); ++i)
            editorTabWidget->setTabText(i, translated(titles[i]));
    });
    // Index 2 is the General page in the addTab order above. This is the tab the form starts with
    // when the caller selects no other.
    editorTabWidget->setCurrentIndex(2);

    // accept is virtual, so the call through QDialog reaches ConfigDialog's override, which writes
    // the form into the record before it closes. reject goes without that step, so Cancel leaves
    // the form's values unwritten.
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    // Has to stay last: it runs the closures collected so far, and a text registered after this
    // call would stay blank until the next language change.
    retranslateUi(dialog);
}

// Puts the wording into the language of the translators now installed; it can be called as often
// as the language changes. The window title is set from the `dialog` argument, the rest by the
// closures in the order they were stored. Texts, tips, combo box entries and tab captions that
// other code has changed on these widgets are overwritten, while entered values, selections and
// enabled states are kept.
void ConfigDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(translated(QT_TRANSLATE_NOOP("ConfigDialog", "Tonelith Configuration")));
    for (const std::function<void()> &apply : m_texts)
        apply();
}

} // namespace Ui
