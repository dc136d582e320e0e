/*
 * Greys computed displays whose source values are not current. The constructor builds the list of
 * displays with their source rows once, along with a reverse index from each row to the displays
 * it feeds. It paints every display at once and then, on each announced Device change of a row,
 * repaints only the displays fed by that row. The destructor cancels the subscription.
 */
#include "monitor/DerivedFreshness.h"

#include "binding/WindowMirror.h"

#include <stdexcept>

namespace kelvix::monitor {

namespace {

// A derived display and the value labels of the rows it is computed from.
struct Source {
    QString element;
    QStringList rows;
};

std::vector<Source> derivedDisplays()
{
    // The displays are the error description, each channel's power, strip values and sensor-type
    // copy, and eight GPIO labels that all depend on one row.
    std::vector<Source> out = {{"label_ErrorDescription", {"label_CurrentErrorNumber"}}};
    for (int ch = 1; ch <= 2; ++ch) {
        const auto n = [ch](const char* pattern) { return QString::fromLatin1(pattern).arg(ch); };
        const QString current = n("label_PAR_TEC%1_Act_I");
        const QString voltage = n("label_PAR_TEC%1_Act_U");
        out.push_back({n("label_MonitorCH%1ActualOutputPower"), {current, voltage}});
        out.push_back({n("label_Bar_ObjectTemp%1"), {n("label_PAR_OBJ%1_TEMPERATURE")}});
        out.push_back({n("label_Bar_ActCurrent%1"), {current}});
        out.push_back({n("label_Bar_ActVoltage%1"), {voltage}});
        out.push_back({n("label_ObjectSensorType%1"), {n("label_PAR_TOBJ_SENS_TYPE%1")}});
    }
    for (int k = 1; k <= 8; ++k)
        out.push_back({QStringLiteral("label_PAR_PBC_GPIO%1_InputState").arg(k), {"label_PAR_PBC_RES_InputState"}});
    return out;
}

}  // namespace

DerivedFreshness::DerivedFreshness(ui::WindowModel& window, params::ParameterModel& model)
    : model_(model), derivedOfRow_(model.rows().size())
{
    for (const Source& s : derivedDisplays()) {
        ui::Element* e = window.find(s.element);
        if (!e)
            throw std::logic_error("derived displays: window element missing: " + s.element.toStdString());
        Derived d{e, {}};
        for (const QString& row : s.rows)
            d.sources.push_back(params::ParameterModel::seqOf(row.toStdString()));
        // derived_.size() is the index d gets from the push_back below; rows are indexed seq - 1.
        for (int seq : d.sources)
            derivedOfRow_[static_cast<std::size_t>(seq - 1)].push_back(derived_.size());
        derived_.push_back(std::move(d));
    }
    for (const Derived& d : derived_)
        show(d);
    token_ = model_.subscribe([this](int seq, params::ParameterModel::Change change) {
        // Only device-side changes affect freshness.
        if (change != params::ParameterModel::Change::Device)
            return;
        for (std::size_t k : derivedOfRow_[static_cast<std::size_t>(seq - 1)])
            show(derived_[k]);
    });
}

DerivedFreshness::~DerivedFreshness()
{
    model_.unsubscribe(token_);
}

void DerivedFreshness::show(const Derived& d) const
{
    bool notCurrent = false;
    for (int seq : d.sources)
        notCurrent = notCurrent || params::shades::notCurrent(model_[seq].device.state);
    d.element->setForeColor(notCurrent ? params::shades::NotCurrent : ui::colors::ControlText);
}

}  // namespace kelvix::monitor
