#pragma once

// An engine wired to a panel and a console, as a document's run has them, for the tests that
// drive a real-time run and look at what reaches the panel. A test calls initTestCase(),
// init() and cleanup() from its own slots of those names.

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "panel/widgetlayout.h"
#include "tests/engine/enginetesting.h"

#include <QStandardPaths>

#include <memory>

struct EnginePanelFixture
{
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        lists = std::make_unique<ConfigLists>();
    }

    /// A fresh panel, engine and console before each test function.
    void init()
    {
        panel = std::make_unique<WidgetLayout>();
        engine = std::make_unique<CsoundEngine>(lists.get());
        console = std::make_unique<ConsoleWidget>();
        engine->registerConsole(console.get());
        engine->setWidgetLayout(panel.get());
        engine->enableWidgets(true);
    }

    /// Stops the run and deletes the engine before the panel it writes into (a test may have
    /// deleted the engine already).
    void cleanup()
    {
        if (engine)
            engine->stop();
        engine.reset();
        panel.reset();
        console.reset();
    }

    /// Options that perform file in real time without a sound card (see realTimeOptions).
    CsoundOptions options(const QString &file) const { return realTimeOptions(lists.get(), file); }

    std::unique_ptr<ConfigLists> lists;
    std::unique_ptr<WidgetLayout> panel;
    std::unique_ptr<CsoundEngine> engine;
    std::unique_ptr<ConsoleWidget> console;
};
