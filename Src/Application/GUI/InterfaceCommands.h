// Script commands of the interface itself.
//   interface.theme [light|dark]   the theme of the panels (no argument: the other one)
#pragma once

class CommandRegistry;

void registerInterfaceCommands(CommandRegistry& registry);
