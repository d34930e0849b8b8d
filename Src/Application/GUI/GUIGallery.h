// The gallery: one panel showing every widget of the toolkit in every state, the five
// header types, and every image of the current theme. Developers look at it (and the
// test suite renders it in both themes and both scales) to see a regression at once.
#pragma once

#include "GUI/GUIPanel.h"

#include <string>
#include <vector>

// The image names ("/Folder/name.png") found in `themeFolder`, 1x files only, sorted.
std::vector<std::string> galleryImageNames(const std::string& themeFolder);

// Builds the gallery for the current theme and scale, measured and placed at (0, 0).
GUIPanelRef buildGallery();
