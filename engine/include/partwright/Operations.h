#pragma once

// What a program that runs the operations needs, in one include.
#include <partwright/FileSizeSignal.h>
#include <partwright/Join.h>
#include <partwright/Messages.h>
#include <partwright/Split.h>
