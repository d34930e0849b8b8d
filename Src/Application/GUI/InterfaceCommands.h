// Script commands of the interface itself.
//   interface.theme [light|dark]   the theme of the panels (no argument: the other one)
//   color.toggle, brush.toggle, layer.toggle            show or hide a panel
//   shape.toggle, opacity.toggle, undoredo.toggle       show or hide a toolbar group
//   color.random                                        a random pen colour
//   brush.default, eraser.default, brush.random, eraser.random, brush.click  (GUIBrushPanel.h)
#pragma once

class CommandRegistry;

void registerInterfaceCommands(CommandRegistry& registry);
