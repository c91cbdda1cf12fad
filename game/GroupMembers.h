#pragma once
// What the game scene's groups (the effect pool, the enemy roster) do with
// all their members at once.
#include "framework/BasicGames.h"

// Every member killed, the scene's dead freed, the member list emptied.
void KillAndFreeMembers(TAdminDango& Group);
// Every member deactivated, then the group.
void DeactivateMembers(TAdminDango& Group);
// Every member freed by the scene now, the member list emptied.
void RemoveMembers(TAdminDango& Group);
