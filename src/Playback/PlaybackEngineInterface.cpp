#include "Playback/PlaybackEngineInterface.h"

// Out of line so the interface's vtable lives in one object file.
PlaybackEngineInterface::~PlaybackEngineInterface() = default;
