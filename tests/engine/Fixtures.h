#pragma once

// The shared test helpers that the engine's tests use.
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/ExpectFailure.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/Files.h>
#include <partwright/testing/HeldLock.h>
#include <partwright/testing/RecordingFeedback.h>
#include <partwright/testing/TempFolder.h>
#include <partwright/testing/TempFolderTest.h>
#include <partwright/testing/Unprivileged.h>

#include <filesystem>
