#include "vorngraph.h"

VornGraph::VornGraph(QWidget *parent)
    : VornPlaceholder(parent, QStringLiteral("BSBGraph"))
{}

VornGraph::~VornGraph() = default;

void VornGraph::addCurve(Curve *curve)
{
    m_curves.append(curve);
}

void VornGraph::clearCurves()
{
    m_curves.clear();
}
