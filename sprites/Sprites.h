#pragma once
// The sprite engine: chip sets, their frames and pictures, and the drawing helpers.
#include "sprites/ImageFiles.h"
#include "sprites/PavikAlphaBitmap.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"
#include "sprites/BgMapFile.h"
#include "sprites/BgMap.h"
