// The bank record of the .fxb layout that the VST3 client writes in front of the
// plug-in's state when it replaces a VST2 version. Written from the public description of
// the layout; the client includes this file inside a namespace, so it includes nothing.
#pragma once

struct fxBank
{
    int chunkMagic;   // "CcnK", big-endian
    int byteSize;     // size of the rest of the bank
    int fxMagic;      // "FBCh" for an opaque chunk
    int version;
    int fxID;         // the plug-in's unique identifier
    int fxVersion;
    int numPrograms;
    int currentProgram;
    char future[124];

    union
    {
        struct
        {
            int size;     // at byte 156
            char chunk[1]; // at byte 160: the plug-in's own bytes
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "the bank record needs 32-bit ints");
