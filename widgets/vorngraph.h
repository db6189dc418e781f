#pragma once

#include "widgets/vornplaceholder.h"

#include <QList>

class Curve;

/// Graph widget: shows the engine's curves (function tables, signals, spectra).
/// Placeholder kind: keeps and writes back its own XML elements until its drawing is built.
class VornGraph : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornGraph(QWidget *parent = nullptr);
    ~VornGraph() override;

    /// Adds a curve page for a curve of the panel. GUI thread.
    void addCurve(Curve *curve);
    /// Removes every curve page. GUI thread.
    void clearCurves();

    /// The engine's run record, written by CsoundEngine::registerGraph; gives the current
    /// Csound instance.
    CsoundUserData *engineUserData = nullptr;

signals:
    void requestUpdateCurve(Curve *curve);

private:
    QList<Curve *> m_curves;
};
