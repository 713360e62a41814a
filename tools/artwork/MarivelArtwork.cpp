// Draws every picture the product embeds into a folder (normally
// plugin/resources), the same bytes on every run.

#include "ArtworkPreview.h"
#include "ArtworkSet.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Reads the options, writes the picture set and, if asked, a preview of it. The exit code is 2 for
// a bad command line, 1 when painting or writing fails and 0 on success.
int main (int argc, char** argv)
{
    juce::String fontPath = ArtworkFont::defaultPath;
    juce::String folder, previewFolder;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option that comes last, with no value after it, fails this test and ends in the usage
        // message, as does a second output folder.
        if (arg == "--font" && i + 1 < argc)
            fontPath = argv[++i];
        else if (arg == "--preview" && i + 1 < argc)
            previewFolder = argv[++i];
        else if (arg.startsWith ("-") || folder.isNotEmpty())
        {
            std::cerr << "usage: marivel_artwork [--font NotoSans-Bold.ttf] [--preview FOLDER] OUTPUT_FOLDER\n";
            return 2;
        }
        else
            folder = arg;
    }

    if (folder.isEmpty())
    {
        std::cerr << "usage: marivel_artwork [--font NotoSans-Bold.ttf] [--preview FOLDER] OUTPUT_FOLDER\n";
        return 2;
    }

    // Stays alive until main returns, so it outlasts the font and images made in the try block.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        // A relative path is taken from the working directory; an absolute one is used as it is.
        const ArtworkFont font (juce::File::getCurrentWorkingDirectory().getChildFile (fontPath));
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const ArtworkSet set (font);
        auto error = set.writeAll (cwd.getChildFile (folder));
        if (error.isEmpty() && previewFolder.isNotEmpty())
        {
            // Judged by eye: the band as the editor shows it, and every strip's frames.
            std::vector<ArtworkSet::Picture> written;
            // The preview loads the files back from the folder, so it shows what was really
            // written.
            for (const auto& name : ArtworkSet::names())
                written.push_back ({ name, juce::ImageFileFormat::loadFrom (cwd.getChildFile (folder).getChildFile (name)) });
            error = ArtworkPreview (written, font).writeAll (cwd.getChildFile (previewFolder));
        }
        if (error.isNotEmpty())
        {
            std::cerr << error << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
