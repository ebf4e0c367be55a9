#include "plotter/axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double Log10(double x) { return std::log2(x) * 0.30102999566398119523; }

// Two finite values can lie further apart than the largest double: hi − lo is then infinite, and so
// is every step, tick count and position taken from it. Such ranges are measured in halves, which
// stay finite for any two finite values; ranges a double holds keep their exact arithmetic.
double Span(double lo, double hi) { return hi - lo; }
bool SpanHeld(double lo, double hi) { return std::isfinite(Span(lo, hi)); }

// (value − lo) / (hi − lo) for any finite values; 0 for an empty range.
double Fraction(double value, double lo, double hi) {
    if (hi == lo) return 0.0;
    if (SpanHeld(lo, hi) && std::isfinite(value - lo)) return (value - lo) / (hi - lo);
    return (value / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// How many units fit from lo to hi, for any finite values; may be infinite for a tiny unit.
double Units(double lo, double hi, double unit) {
    if (SpanHeld(lo, hi)) return Span(lo, hi) / unit;
    return (hi / 2 - lo / 2) / unit * 2;
}

// lo + i × unit, where i × unit alone may pass the largest double though the sum does not.
double Along(double lo, double i, double unit) {
    const double v = lo + i * unit;
    return std::isfinite(v) ? v : (lo / 2 + i * (unit / 2)) * 2;
}

// v, or the largest double of its sign where doubling or rounding up passed it.
double Finite(double v) {
    return std::isfinite(v) ? v : std::copysign(std::numeric_limits<double>::max(), v);
}

// A tidy step for the range lo..hi: 0.2, 0.5 or 1 times the power of ten below the range; 0 when
// there is none.
double NiceStep(double lo, double hi) {
    double p = 0, q = 0;
    if (SpanHeld(lo, hi)) {
        const double r = Span(lo, hi);
        p = std::pow(10.0, std::floor(Log10(std::fabs(r))));
        q = r / p;
    } else {
        // Past the largest double, the range lies between it and twice it: 1.8e308 to 3.6e308.
        p = 1e308;
        q = 2 * ((hi / 2 - lo / 2) / p);
    }
    double step = q < 2.0 ? 0.2 * p : q < 5.0 ? 0.5 * p : p;
    return std::isfinite(step) && step != 0.0 ? step : 0.0;
}

// Feeds ticks to the callback, or counts them without one.
class TickSink {
public:
    TickSink(LvTickCallback callback, long user) : m_callback(callback), m_user(user) {}
    // False when the enumeration should stop.
    bool Put(const tagTICKINFO& tick) {
        ++m_count;
        if (m_callback == nullptr) return m_count < LvAxisElem::kMaxTicks;
        m_result = m_callback(&tick, m_user);
        return m_result != 0 && m_count < LvAxisElem::kMaxTicks;
    }
    long Result() const { return m_callback == nullptr ? m_count : m_result; }

private:
    LvTickCallback m_callback;
    long m_user;
    long m_count = 0;
    long m_result = 1;
};

long TickCount(double lo, double hi, double unit) {
    if (unit == 0.0) return 1;
    double n = std::trunc(Units(lo, hi, unit) + 1.001);
    if (!(n >= 1.0)) return 1;
    return n > static_cast<double>(LvAxisElem::kMaxTicks) ? LvAxisElem::kMaxTicks : static_cast<long>(n);
}

} // namespace

void LvAxisElem::SetValueExtent(double lo, double hi) {
    if (!validMinMax) {
        dataMin = lo;
        dataMax = hi;
        if (autoScaleMin.Value()) minValue.SetValue(lo);
        if (autoScaleMax.Value()) maxValue.SetValue(hi);
        validMinMax = true;
        return;
    }
    if (lo < dataMin) {
        dataMin = lo;
        if (autoScaleMin.Value()) minValue.SetValue(lo);
    }
    if (hi > dataMax) {
        dataMax = hi;
        if (autoScaleMax.Value()) maxValue.SetValue(hi);
    }
}

void LvAxisElem::SetLinearLimits() {
    double lo = minValue.Value();
    double hi = maxValue.Value();
    if (hi == lo) {
        if (lo < 0.0) {
            if (autoScaleMax.Value()) hi = 0.0;
            else if (autoScaleMin.Value()) lo = Finite(2.0 * hi);
        } else {
            if (autoScaleMin.Value()) lo = 0.0;
            else if (autoScaleMax.Value()) hi = lo == 0.0 ? 1.0 : Finite(2.0 * lo);
        }
    }
    double major = majorUnit.Value();
    if (autoScaleMajor.Value()) major = 1.0;
    // Keeps a host-set major unit and extends the maximum to a whole number of units.
    // Each limit moved to a tidy value stays a double: where rounding out would pass the largest,
    // the limit keeps its own value and the axis ends there, at the data.
    auto extendToWholeUnits = [&] {
        if (!autoScaleMajor.Value() && major > 0.0 && autoScaleMax.Value()) {
            double n = std::max(1.0, std::trunc(std::ceil(Units(lo, hi, major))));
            if (const double extended = lo + n * major; std::isfinite(extended)) hi = extended;
        }
    };
    const bool ranged = hi != lo;
    if (axisKind == 0) {
        if (ranged) {
            if (double step = NiceStep(lo, hi); step != 0.0) {
                if (const double tidy = std::floor(lo / step) * step; autoScaleMin.Value() && std::isfinite(tidy)) lo = tidy;
                if (const double tidy = std::ceil(hi / step) * step; autoScaleMax.Value() && std::isfinite(tidy)) hi = tidy;
                if (autoScaleMajor.Value()) major = step;
            }
        }
    } else if (axisKind == 1) {
        extendToWholeUnits();
        if (ranged && autoScaleMajor.Value()) {
            if (double step = NiceStep(lo, hi); step != 0.0) major = step <= 1.0 ? 1.0 : step;
        }
    } else if (axisKind == 2 && validMinMax) {
        extendToWholeUnits();
        if (autoScaleMin.Value()) lo -= 0.5;
        if (autoScaleMax.Value()) hi += 0.5;
    }
    minValue.SetValue(lo);
    maxValue.SetValue(hi);
    majorUnit.SetValue(major);
    if (autoScaleMinor.Value()) minorUnit.SetValue(major * 0.2);
}

void LvAxisElem::SetLogLimits() {
    double a = std::fabs(minValue.Value());
    double b = std::fabs(maxValue.Value());
    double m = std::max(a, b);
    double lo = 1.0;
    double hi = 10.0;
    if (m != 0.0) {
        hi = std::pow(10.0, std::ceil(Log10(m)));
        double s = std::min(a, b);
        lo = s != 0.0 ? std::pow(10.0, std::floor(Log10(s))) : hi * 0.001;
    }
    if (autoScaleMin.Value()) minValue.SetValue(lo);
    if (autoScaleMax.Value()) maxValue.SetValue(hi);
    if (autoScaleMajor.Value()) majorUnit.SetValue(10.0);
    if (autoScaleMinor.Value()) minorUnit.SetValue(1.0);
}

double LvAxisElem::dMap(double value) const {
    double lo = minValue.Value();
    double hi = maxValue.Value();
    double f = 0.0;
    if (scaling == 0) {
        f = Fraction(value, lo, hi);
    } else if (scaling == 1) {
        if (value > 0.0 && lo > 0.0 && hi > 0.0 && hi != lo) f = Log10(value / lo) / Log10(hi / lo);
    } else {
        return 0.0;
    }
    return startPos + length * (reversed.Value() ? 1.0 - f : f);
}

double LvAxisElem::dMapAxisComponent(double value, bool clamp) const {
    double w = dMap(value);
    if (clamp) w = std::clamp(w, startPos, startPos + length);
    return w;
}

void LvAxisElem::GetGraphExtent(double* lo, double* hi) const {
    double a = startPos;
    double b = startPos + length;
    if (lo != nullptr) *lo = std::min(a, b);
    if (hi != nullptr) *hi = std::max(a, b);
}

long LvAxisElem::EnumMajorTicks(LvTickCallback callback, long user) const {
    return scaling == 1 ? EnumMajorLogTicks(callback, user) : EnumMajorLinearTicks(callback, user);
}

long LvAxisElem::EnumMinorTicks(LvTickCallback callback, long user) const {
    return scaling == 1 ? EnumMinorLogTicks(callback, user) : EnumMinorLinearTicks(callback, user);
}

long LvAxisElem::EnumMajorLinearTicks(LvTickCallback callback, long user) const {
    return EnumLinear(callback, user, false);
}

long LvAxisElem::EnumMinorLinearTicks(LvTickCallback callback, long user) const {
    return EnumLinear(callback, user, true);
}

long LvAxisElem::EnumMajorLogTicks(LvTickCallback callback, long user) const { return EnumLog(callback, user, false); }

long LvAxisElem::EnumMinorLogTicks(LvTickCallback callback, long user) const { return EnumLog(callback, user, true); }

long LvAxisElem::EnumLinear(LvTickCallback callback, long user, bool minor) const {
    double lo = minValue.Value();
    double major = majorUnit.Value();
    // A minimum that could not be rounded out to a tidy value (it would pass the largest double)
    // is no tick: they start at the first tidy value inside the axis.
    if (!SpanHeld(lo, maxValue.Value()) && major > 0.0) {
        if (const double first = std::ceil(lo / major) * major; std::isfinite(first)) lo = first;
    }
    long n = TickCount(lo, maxValue.Value(), major);
    long k = minor ? TickCount(0.0, major, minorUnit.Value()) : 1;
    double unit = minor ? minorUnit.Value() : major;
    TickSink sink(callback, user);
    for (long b = 0; b < n; ++b) {
        double base = Along(lo, static_cast<double>(b), major);
        for (long i = 0; i < k; ++i) {
            tagTICKINFO tick;
            tick.value = minor ? Along(base, static_cast<double>(i), unit) : base;
            tick.next = minor ? Along(base, static_cast<double>(i + 1), unit) : Along(lo, static_cast<double>(b + 1), major);
            tick.major = !minor;
            tick.minor = minor;
            if (!sink.Put(tick)) return sink.Result();
        }
    }
    return sink.Result();
}

long LvAxisElem::EnumLog(LvTickCallback callback, long user, bool minor) const {
    double lo = minValue.Value();
    double hi = maxValue.Value();
    if (lo > hi) std::swap(lo, hi);
    if (lo <= 0.0) lo = 1.0;
    if (lo >= hi) hi = lo * 1.001;
    double p = std::pow(10.0, std::ceil(Log10(lo)));
    if (p != lo) p *= 0.1;
    TickSink sink(callback, user);
    for (double d = p; d <= 2.0 * hi && std::isfinite(d); d *= 10.0) {
        int steps = minor ? 9 : 1;
        for (int i = 1; i <= steps; ++i) {
            tagTICKINFO tick;
            tick.value = d * i;
            tick.next = minor ? tick.value + d : 10.0 * d;
            tick.major = !minor;
            tick.minor = minor;
            if (!sink.Put(tick)) return sink.Result();
        }
    }
    return sink.Result();
}

bool LvLabelAxisElem::SetAxisKind(int kind) {
    if (kind != 1 && kind != 2) return false;
    axisKind = kind;
    labelPlacement = kind == 2 ? 1 : 0;
    return true;
}
