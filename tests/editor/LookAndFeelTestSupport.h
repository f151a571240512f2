#pragma once

#include "editor/QuorvelLookAndFeel.h"

#include <gtest/gtest.h>

namespace tessaline::test
{

/** Makes the plug-in's look-and-feel the default for the test, as every processor does. */
class LookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lf = QuorvelLookAndFeel::getInstance();
        ASSERT_NE (lf, nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (lf);
    }

    QuorvelLookAndFeel* lf = nullptr;
};

/** Where rendered images are kept for a look after the run: <build>/test-artefacts/editor. */
inline juce::File artefactFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getParentDirectory().getChildFile ("test-artefacts/editor");
    folder.createDirectory();
    return folder;
}

/** Saves the image as a PNG test artefact. */
inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Paints the component (and its children) into a transparent ARGB image, without a window. */
inline juce::Image render (juce::Component& c, const juce::String& artefactName = {})
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }
    if (artefactName.isNotEmpty())
        saveArtefact (image, artefactName);
    return image;
}

/** Draws with the given function into a transparent image of the given size. */
template <typename Draw>
juce::Image drawInto (int width, int height, Draw&& draw, const juce::String& artefactName = {})
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        draw (g);
    }
    if (artefactName.isNotEmpty())
        saveArtefact (image, artefactName);
    return image;
}

/** True when the two colours differ by at most the tolerance in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

} // namespace tessaline::test
