#pragma once
// The classes the game scene creates: the player, the small balls, the enemy
// roster and the six flow scenes at its construction, the fairy and the big
// ball at each stage load, and the sequences of the fairy-trio and ending
// stages. Each unit that provides one of them registers it here; an entry
// left empty creates nothing (an actor) or a scene that does nothing (a flow
// scene, the roster). Tests pass casts of their own.
#include <functional>
#include <memory>

class TGeltoEnemiesBase;
class TGeltoOsaraEvent;
class TMover;

struct TGeltoCast {
  using MakeMover = std::function<std::unique_ptr<TMover>()>;
  using MakeEvent = std::function<std::unique_ptr<TGeltoOsaraEvent>()>;

  MakeMover Player;      // TGelto
  MakeMover SmallBall;   // TChibiGeltoDama, seven of them
  MakeMover Fairy;       // TFairly, at each stage load but the fairy-trio stage
  MakeMover BigBall;     // TOhaGeltoDama, likewise
  MakeMover FairyTrio;   // TFairies, on the fairy-trio stage
  MakeMover Ending;      // TGeltoEnding, on the ending stage
  std::function<std::unique_ptr<TGeltoEnemiesBase>()> Enemies;  // TGeltoEnemies
  MakeEvent Title;       // TGeltoGameTitle
  MakeEvent Card;        // the stage intro card
  MakeEvent Tally;       // the stage-clear tally
  MakeEvent GameOver;    // game over, rank-in and game clear
  MakeEvent Banner;      // the clear banner
  MakeEvent Reset;       // TGeltoGameReset, the return-to-title overlay
};

// The game's own cast: every class that the program holds so far.
TGeltoCast GeltoCast();
