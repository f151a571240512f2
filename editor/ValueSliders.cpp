#include "editor/ValueSliders.h"
#include "processor/StateElement.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessaline
{

namespace
{
/** The number a text starts with; 0 when there is none, and for "nan", "inf" or a number too
    large for a double, which are no values a slider can show. Read as a state attribute is:
    JUCE's own reading overflows an int on a long exponent. */
double leadingNumber (const juce::String& text)
{
    const auto v = readStateDouble (text);
    return std::isfinite (v) ? v : 0.0;
}

/** The number a text starts with, clamped to lo..hi. */
double leadingNumberClamped (const juce::String& text, double lo, double hi)
{
    return juce::jlimit (lo, hi, leadingNumber (text));
}

/** Fraction of a kilohertz written after the k of "1k25": the digits read as decimals. */
double kilohertzFraction (const juce::String& afterK)
{
    const auto digits = afterK.trimStart().initialSectionContainingOnly ("0123456789");
    return digits.isEmpty() ? 0.0 : readStateDouble ("0." + digits);
}

double linearValue (double normalised, double lo, double hi) noexcept
{
    return lo + normalised * (hi - lo);
}

double linearNormalised (const juce::String& text, double lo, double hi)
{
    return (leadingNumberClamped (text, lo, hi) - lo) / (hi - lo);
}
} // namespace

void moveSliderByWheel (juce::Slider& slider, const juce::MouseEvent& e,
                        const juce::MouseWheelDetails& wheel, double shiftFactor)
{
    const auto style = slider.getSliderStyle();

    if (! slider.isEnabled() || style == juce::Slider::TwoValueHorizontal
        || style == juce::Slider::TwoValueVertical)
    {
        slider.juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (! (slider.getMaximum() > slider.getMinimum()) || e.mods.isAnyMouseButtonDown())
        return;

    const auto value = slider.getValue();
    const float amount = (wheel.deltaX != 0.0f ? -wheel.deltaX : wheel.deltaY) * 0.15f;
    const auto position = juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (value) + amount);
    const auto target = slider.proportionOfLengthToValue (position);

    auto step = target != value ? juce::jmax (slider.getInterval(), std::abs (target - value)) : 0.0;

    // A fine step still moves the value: less than one interval would snap back to it.
    if (e.mods.isShiftDown())
        step = step > 0.0 ? juce::jmax (step * shiftFactor, slider.getInterval()) : 0.0;

    const auto newValue = target < value ? value - step : value + step;
    slider.setValue (slider.snapValue (newValue, juce::Slider::notDragging), juce::sendNotificationAsync);
}

float fastLog10 (float x) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof (bits));

    const auto exponent = static_cast<int> ((bits >> 23) & 0xffu) - 127;
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa = 0.0f;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));

    return static_cast<float> (exponent) * 0.30103001f
           + ((-0.10501969f * mantissa + 0.61608905f) * mantissa - 0.51106936f);
}

//==============================================================================
GainSlider::GainSlider (const juce::String& componentName) : juce::Slider (componentName) {}

void GainSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    moveSliderByWheel (*this, e, wheel, 0.1);
}

double GainSlider::getValueFromText (const juce::String& text)
{
    return linearNormalised (text, minValue, maxValue);
}

juce::String GainSlider::getTextFromValue (double normalised)
{
    return juce::String::formatted ("%.1f dB", linearValue (normalised, minValue, maxValue));
}

//==============================================================================
FreqSlider::FreqSlider (const juce::String& componentName) : juce::Slider (componentName) {}

void FreqSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    moveSliderByWheel (*this, e, wheel, 0.1);
}

double FreqSlider::frequencyFor (double normalised) const noexcept
{
    return std::pow (10.0, normalised * logRatio) * minValue;
}

double FreqSlider::normalisedFor (double frequencyHz) const noexcept
{
    const auto hz = std::isnan (frequencyHz) ? minValue : juce::jlimit (minValue, maxValue, frequencyHz);
    return std::log10 (hz / minValue) / logRatio;
}

double FreqSlider::getValueFromText (const juce::String& text)
{
    const auto k = text.indexOfIgnoreCase ("k");

    // "1.5k", "2 kHz" and "1k25" (1.25 kHz): one k, not leading, marks kilohertz.
    if (k > 0 && k == text.lastIndexOfIgnoreCase ("k"))
        return normalisedFor (1000.0 * (leadingNumber (text.substring (0, k))
                                        + kilohertzFraction (text.substring (k + 1))));

    return normalisedFor (leadingNumber (text));
}

juce::String FreqSlider::getTextFromValue (double normalised)
{
    const auto hz = frequencyFor (normalised);

    if (hz < 1000.0)
        return juce::String::formatted ("%.0f Hz", hz);

    return juce::String::formatted ("%.1f kHz", hz / 1000.0);
}

void FreqSlider::nudge (bool up)
{
    // The normalised round trip loses the last bits (1000 Hz reads back as 999.9999999999),
    // which must not pick the smaller step.
    const auto hz = std::round (frequencyFor (getValue()) * 1.0e6) / 1.0e6;
    const auto step = hz < 100.0 ? 1.0 : (hz < 1000.0 ? 10.0 : 100.0);

    setValue (normalisedFor (up ? hz + step : hz - step), juce::sendNotificationAsync);
}

//==============================================================================
BWSlider::BWSlider (const juce::String& componentName) : juce::Slider (componentName) {}

void BWSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    moveSliderByWheel (*this, e, wheel, 0.25);
}

double BWSlider::getValueFromText (const juce::String& text)
{
    return linearNormalised (text, minValue, maxValue);
}

juce::String BWSlider::getTextFromValue (double normalised)
{
    return juce::String::formatted ("%.1f Oct", linearValue (normalised, minValue, maxValue));
}

//==============================================================================
SlopeSlider::SlopeSlider (const juce::String& componentName) : juce::Slider (componentName) {}

double SlopeSlider::stepSize() const noexcept
{
    // Before the editor gives the slider its range the interval is 0; the four positions
    // are a third apart.
    const auto interval = getInterval();
    return interval > 0.0 ? interval : 1.0 / 3.0;
}

double SlopeSlider::topValue() const noexcept
{
    return minValue * std::pow (2.0, 1.0 / stepSize());
}

double SlopeSlider::getValueFromText (const juce::String& text)
{
    // Read in the units the slider shows: with linear phase its top position reads 96 dB.
    const auto slope = leadingNumberClamped (text, minValue, topValue());
    const auto ratio = static_cast<float> (slope / minValue);
    return static_cast<double> (fastLog10 (ratio)) / 0.3010299956639812 * stepSize();
}

juce::String SlopeSlider::getTextFromValue (double normalised)
{
    return juce::String::formatted ("%.1f dB", minValue * std::pow (2.0, normalised / stepSize()));
}

} // namespace tessaline
