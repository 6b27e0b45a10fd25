// assimp opens a model file, and the files the model names, through its IO system. The one set
// here opens only regular files and never waits on one (see core/RegularFile.h).
#pragma once

namespace Assimp {
class Importer;
}

// Gives the importer the IO system above; the importer owns it.
void ReadRegularFilesOnly(Assimp::Importer& importer);
