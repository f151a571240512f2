#include "EditorPictures.h"

namespace tessaline
{
namespace
{

using test::EditorPicture;
using test::PictureState;

/** The editor's whole picture against the pictures kept in tests/editor/pictures: at the three
    sizes, with the analyzer on and off, in Minimum and Linear Phase, and with a band being
    dragged. */
struct EditorPicturesTest : EditorPicture, ::testing::WithParamInterface<PictureState>
{
};

TEST_P (EditorPicturesTest, TheEditorDrawsThePictureOfItsState)
{
    const auto& state = GetParam();
    showState (state);
    const auto picture = test::render (*editor);

    // The editor and its children cover every pixel of the window.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ASSERT_EQ (picture.getPixelAt (x, y).getAlpha(), 0xff) << x << ", " << y;

    const auto comparison = test::matchesReferencePicture (picture, state.name);
    EXPECT_TRUE (comparison);
    RecordProperty ("comparison", comparison.message());
}

INSTANTIATE_TEST_SUITE_P (SizesAnalyzerPhaseAndDrag, EditorPicturesTest, ::testing::ValuesIn (test::pictureStates),
                          [] (const auto& info) { return juce::String (info.param.name).replace ("-", "_").toStdString(); });

} // namespace
} // namespace tessaline
