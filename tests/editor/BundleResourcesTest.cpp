/*
 * Tests that BundleResources finds the bundle from a module inside it, finds documents only as
 * regular files of an exact name in Contents/Resources, builds file URLs with each path segment
 * escaped, and starts an opener program with the URL as its single argument. The fixture builds a
 * bundle tree under a temporary folder whose name holds a space, a semicolon, a command
 * substitution, a hash and a percent sign. Any path that is left unescaped or run through a shell
 * then shows up as a mismatch or as a created file. The last test checks the bundle that the build
 * produces.
 */
#include "editor/BundleResources.h"

#include "MessageLoop.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessaline::test
{
namespace
{

/** A bundle laid out like the installed one, inside a temporary folder whose path holds
    characters that a shell or a URL would misread. */
class BundleLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This folder name must pass unchanged through fileUrl and openFile; every later path sits
        // beneath it.
        root = uniqueTemporaryFolder ("bundle test").getChildFile ("a b;$(touch pwned)#%");
        bundle = root.getChildFile ("Plug-Ins").getChildFile ("Tessaline.vst3");
        // The module sits under Contents/<architecture>, two levels below the bundle, so
        // bundleContaining has to walk upward past Contents.
        module = bundle.getChildFile ("Contents/x86_64-linux/Tessaline.so");
        resources = bundle.getChildFile ("Contents/Resources");
        ASSERT_TRUE (module.getParentDirectory().createDirectory());
        ASSERT_TRUE (resources.createDirectory());
        ASSERT_TRUE (module.replaceWithText ("not really a module"));
        ASSERT_TRUE (resources.getChildFile ("Acknowledgements.html").replaceWithText ("<html></html>"));
        ASSERT_TRUE (resources.getChildFile ("Quorvel_Tessaline.pdf").replaceWithText ("%PDF-1.4"));
    }

    // Deleting the unique temporary folder, not just root, removes everything a test adds: links,
    // the pipe, the opener and its record.
    void TearDown() override { root.getParentDirectory().deleteRecursively(); }

    juce::File root, bundle, module, resources;
};

TEST_F (BundleLayout, FindsTheBundleFromTheModuleInside)
{
    EXPECT_EQ (BundleResources::bundleContaining (module), bundle);
    EXPECT_EQ (BundleResources::bundleContaining (bundle), bundle);
    // A path with no .vst3 folder above it gives the default File, which is also what the other
    // lookups return for not found.
    EXPECT_EQ (BundleResources::bundleContaining (root.getChildFile ("elsewhere/lib.so")), juce::File());
    EXPECT_EQ (BundleResources::resourcesFolder (bundle), resources);
    EXPECT_EQ (BundleResources::resourcesFolder ({}), juce::File());
    // The test binary does not run from a bundle.
    EXPECT_EQ (BundleResources::currentBundle(), juce::File());
}

TEST_F (BundleLayout, OpensOnlyRegularFilesOfThatExactName)
{
    EXPECT_EQ (BundleResources::findDocument (bundle, BundleResources::acknowledgementsName),
               resources.getChildFile ("Acknowledgements.html"));
    EXPECT_EQ (BundleResources::findDocument (bundle, BundleResources::helpDocumentName),
               resources.getChildFile ("Quorvel_Tessaline.pdf"));

    // Link.html inside Resources is a symbolic link that points to this file outside the bundle.
    const auto outside = root.getChildFile ("secret.html");
    ASSERT_TRUE (outside.replaceWithText ("x"));
    ASSERT_TRUE (outside.createSymbolicLink (resources.getChildFile ("Link.html"), true));
    ASSERT_TRUE (resources.getChildFile ("Folder.html").createDirectory());
    // mkfifo makes a named pipe. Opening a pipe for reading waits for a writer, so it has to be
    // refused by its type.
    ASSERT_EQ (::mkfifo (resources.getChildFile ("Pipe.html").getFullPathName().toRawUTF8(), 0600), 0);

    // Each name fails for its own reason: a link, a folder, a pipe, an absent file, traversal or a
    // sub-folder (even where the name reaches the real file), the dot names, empty, a backslash,
    // an absolute path, and a case that differs from the real file.
    for (auto name : { "Link.html", "Folder.html", "Pipe.html", "Missing.html", "../Resources/Acknowledgements.html",
                       "sub/Acknowledgements.html", "..", ".", "", "..\\secret.html", "/etc/passwd",
                       "acknowledgements.html" })
        EXPECT_EQ (BundleResources::findDocument (bundle, name), juce::File()) << name;

    EXPECT_EQ (BundleResources::findDocument ({}, BundleResources::acknowledgementsName), juce::File());
    // openFile gives false for a link and for a folder, just as findDocument refuses them.
    EXPECT_FALSE (BundleResources::openFile (resources.getChildFile ("Link.html")));
    EXPECT_FALSE (BundleResources::openFile (resources.getChildFile ("Folder.html")));
}

TEST_F (BundleLayout, FileUrlEscapesEachPathSegment)
{
    const auto document = resources.getChildFile ("Acknowledgements.html");
    const auto url = BundleResources::fileUrl (document);
    EXPECT_TRUE (url.startsWith ("file:///")) << url;
    EXPECT_FALSE (url.containsAnyOf (" ;#")) << url;
    // Within a segment a space becomes %20, ';' %3B, '#' %23 and '%' %25, while '$' and the
    // parentheses stay as they are. The slashes between segments stay plain.
    EXPECT_TRUE (url.contains ("/a%20b%3B$(touch%20pwned)%23%25/Plug-Ins/Tessaline.vst3/Contents/Resources/")) << url;
    // Parsing the URL back must give the same file, so the escaping can be reversed.
    EXPECT_EQ (juce::URL (url).getLocalFile(), document);
}

TEST_F (BundleLayout, StartsTheOpenerWithTheUrlAsItsOnlyArgument)
{
    // A stand-in for xdg-open that records its arguments, one per line.
    const auto record = root.getChildFile ("arguments.txt");
    const auto opener = root.getChildFile ("opener");
    ASSERT_FALSE (record.getFullPathName().containsChar ('\''));
    // The script writes the argument count and then each argument on its own line to a temporary
    // file. It then renames that file onto the record, so the record only ever appears complete.
    // The record path is single-quoted, which is why a quote in it is ruled out first.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" '"
                                         + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto document = resources.getChildFile ("Acknowledgements.html");
    ASSERT_TRUE (BundleResources::openFile (document, opener.getFullPathName()));

    // The opener runs as its own process and renames its record into place when it is done.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return record.existsAsFile(); }));

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    // Expects exactly two lines, the count "1" and the URL. A URL split into several arguments
    // would raise the count.
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], BundleResources::fileUrl (document));
    // No file named pwned in root or in the working directory shows that no part of the path was
    // run as a command.
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (BuiltBundle, CarriesTheDocumentsInItsResources)
{
    // builtBundle is the bundle from the build output. Each document must be found there by the
    // same lookup the editor uses.
    const auto bundle = builtBundle();
    for (auto name : { BundleResources::helpDocumentName, BundleResources::acknowledgementsName, "OFL.txt" })
        EXPECT_NE (BundleResources::findDocument (bundle, name), juce::File()) << name;

    juce::FileInputStream pdf (BundleResources::findDocument (bundle, BundleResources::helpDocumentName));
    ASSERT_TRUE (pdf.openedOk());
    // The first five characters are the PDF signature, so the file really is a PDF.
    EXPECT_EQ (pdf.readString().substring (0, 5), "%PDF-");

    const auto page = BundleResources::findDocument (bundle, BundleResources::acknowledgementsName).loadFileAsString();
    for (auto mention : { "JUCE", "VST", "Source Sans Pro", "SIL Open Font License" })
        EXPECT_TRUE (page.contains (mention)) << mention;
    EXPECT_TRUE (BundleResources::findDocument (bundle, "OFL.txt").loadFileAsString().contains ("SIL OPEN FONT LICENSE"));
}

} // namespace
} // namespace tessaline::test
