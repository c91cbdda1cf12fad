/*
 * Drives a scene of game objects through sorting, ticking, adding, killing, freeing and message
 * passing, and compares the outcome with a shared text log. Probes append their names when ticked,
 * asked for an effect or destroyed, so one string shows both which objects were reached and in
 * what order. Hooks on a probe run test code in the middle of a pass, which is how objects get
 * killed or added while the scene walks its list. Kill only marks an object; the scene destroys it
 * later, and until then a test's raw pointer to it stays good.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasicGames.h"

namespace {

// A game object that writes what happens to it into a shared log.
class Probe : public TDango {
 public:
  Probe(std::string name, std::string* log, int priority = 0) : Name(std::move(name)), Log(log) {
    Priority = priority;
  }
  ~Probe() override {
    // The log entry comes before the hook, so whatever OnFree causes is logged after this object's
    // own "~".
    if (Log) *Log += "~" + Name + " ";
    if (OnFree) OnFree();
  }
  void Tick() override {
    if (Log) *Log += Name + " ";
    if (OnTick) OnTick();
  }
  void Added() override {
    // Recorded inside the call, to prove that the scene sets ID and Osara before it calls Added.
    AddedWithId = ID;
    AddedInScene = Osara != nullptr;
    if (OnAdded) OnAdded();
  }
  // An unset Answer counts as "no"; calling an empty std::function would throw instead.
  bool HandleMessage(int Code) override { return Answer && Answer(Code); }
  bool HandleCommand(const std::string& N, const std::string& V) override {
    if (N != "SetPlayerCount") return false;
    Received = V;
    return true;
  }
  bool HandleEffectRequest(int Code, const TPoint&, double, double) override {
    // Logged before answering, so the log also shows the objects that were asked and refused.
    if (Log) *Log += Name + "?" + std::to_string(Code) + " ";
    return TakesEffects;
  }

  std::string Name;
  std::string* Log;
  std::function<void()> OnTick, OnFree, OnAdded;
  std::function<bool(int)> Answer;
  std::string Received;
  bool TakesEffects = false;
  // Differs from -1, the ID of an object in no scene, so an Added that never ran can be told from
  // one that ran before the ID was given.
  int AddedWithId = -2;
  bool AddedInScene = false;
};

class FakeForm : public IGameForm {
 public:
  void Close() override { ++Closed; }
  int Closed = 0;
};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() : Scene(Devices()) {}
  BasicGameDeviceSet Devices() {
    BasicGameDeviceSet d;
    d.DataDir = "/g\\Data";
    d.SoundDir = "/g\\Sound";
    d.BaseDir = "/g";
    d.Form = &Form;
    return d;
  }
  // The scene owns the new probe; the returned pointer dangles once the scene frees it.
  Probe* Add(const std::string& name, int priority = 0) {
    return Scene.AddNew(std::make_unique<Probe>(name, &Log, priority));
  }
  // The cast is unchecked, so call this only while the list holds nothing but probes. The group
  // tests call it after their group has been freed.
  std::string Order() const {
    std::string s;
    for (int i = 0; i < Scene.DangoCount(); ++i) s += static_cast<Probe*>(Scene.Dangos(i))->Name;
    return s;
  }
  // The order of these members matters. Form and Log are built before Scene, whose constructor
  // receives the address of Form, and they outlive it, because probes still in the scene at the
  // end write to Log as they are destroyed.
  FakeForm Form;
  std::string Log;
  TOsara Scene;
};

TEST_F(SceneTest, ConstructorCopiesTheDeviceSet) {
  EXPECT_EQ(Scene.DataDir, "/g\\Data");
  EXPECT_EQ(Scene.SoundDir, "/g\\Sound");
  EXPECT_EQ(Scene.BaseDir, "/g");
  EXPECT_EQ(Scene.Form, &Form);
  EXPECT_EQ(Scene.LastId, -1);
  EXPECT_EQ(Scene.QuitRequest, 0);
  EXPECT_EQ(Scene.DangoCount(), 0);
}

// The order among equals is part of the expected result, and it is not a stable one. A quicksort
// that takes the middle item as pivot and swaps equal items turns ABCD, all at 0, into DCBA with
// its first partition, and sorting the two halves then gives CDAB. The case with INT32_MAX and
// INT32_MIN would catch a comparison made by subtraction, which overflows there.
TEST_F(SceneTest, SortLeavesEqualPrioritiesAsTheQuicksortDoes) {
  struct Case { std::vector<std::pair<std::string, int>> in; std::string out; } cases[] = {
      {{{"A", 10}, {"B", 5}, {"C", 10}}, "BCA"},
      {{{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}, "CDAB"},
      {{{"A", 2}, {"B", 1}}, "BA"},
      {{{"A", INT32_MAX}, {"B", INT32_MIN}, {"C", 0}}, "BCA"},
      {{{"A", 3}, {"B", 1}, {"C", 2}, {"D", 1}, {"E", 3}}, "BDCEA"},
  };
  for (auto& c : cases) {
    Scene.FreeAll();
    for (auto& [name, prio] : c.in) Add(name, prio);
    Scene.SortByPriority();
    EXPECT_EQ(Order(), c.out);
  }
}

// C is marked dead in its own tick, yet A behind it still runs, and C is destroyed only after the
// whole pass. A and C share priority 10 and swap places in the sort, hence B C A.
TEST_F(SceneTest, TickRunsObjectsInPriorityOrderThenFreesTheDead) {
  Add("A", 10);
  Add("B", 5);
  Probe* c = Add("C", 10);
  c->OnTick = [c] { c->Kill(); };
  Scene.Tick();
  EXPECT_EQ(Log, "B C A ~C ");
  EXPECT_EQ(Order(), "BA");
}

TEST_F(SceneTest, ObjectAddedDuringThePassTicksFromTheNextFrame) {
  Probe* a = Add("A");
  a->OnTick = [this, a] {
    a->OnTick = nullptr;
    Add("N", -100);
  };
  Scene.Tick();
  // N's priority of -100 puts it ahead of A, but only from the second Tick on; the first pass does
  // not reach it.
  EXPECT_EQ(Log, "A ");
  Log.clear();
  Scene.Tick();
  EXPECT_EQ(Log, "N A ");
}

TEST_F(SceneTest, ObjectKilledEarlierInThePassIsStillTickedAndThenFreed) {
  Probe* a = Add("A", 1);
  Probe* b = Add("B", 2);
  a->OnTick = [b] { b->Kill(); };
  Scene.Tick();
  EXPECT_EQ(Log, "A B ~B ");
  EXPECT_EQ(Order(), "A");
}

TEST_F(SceneTest, IdsStartAtZeroAndAreNeverReused) {
  Probe* a = Add("A");
  Probe* b = Add("B");
  EXPECT_EQ(a->ID, 0);
  EXPECT_EQ(b->ID, 1);
  EXPECT_EQ(a->AddedWithId, 0);
  EXPECT_TRUE(a->AddedInScene);
  // Takes an ID, not an index. Freeing the newest object does not lower LastId, so C gets 2 and
  // not 1 again.
  Scene.RemoveDango(1);
  Probe* c = Add("C");
  EXPECT_EQ(c->ID, 2);
  EXPECT_EQ(Scene.LastId, 2);
}

TEST_F(SceneTest, AddDangoReturnsTheAppendIndexAndAddedObjectsGoBehind) {
  Add("A");
  auto b = std::make_unique<Probe>("B", &Log);
  // B is already in the list when Added runs, so H lands behind it at index 2, while AddDango
  // still returns B's own index, 1.
  b->OnAdded = [this] { Add("H"); };
  EXPECT_EQ(Scene.AddDango(std::move(b)), 1);
  EXPECT_EQ(Order(), "ABH");
}

TEST_F(SceneTest, UnknownIdsAreReportedAndIgnored) {
  Add("A");
  Add("B");
  EXPECT_EQ(Scene.FindDango(7), nullptr);
  EXPECT_EQ(Scene.IndexOfId(7), -1);
  EXPECT_EQ(Scene.IndexOfId(1), 1);
  EXPECT_EQ(static_cast<Probe*>(Scene.FindDango(1))->Name, "B");
  Scene.RemoveDango(7);
  Scene.RemoveDango(-1);
  EXPECT_EQ(Order(), "AB");
  EXPECT_EQ(Log, "");
}

TEST_F(SceneTest, IndexOutsideTheListThrowsTheListError) {
  Add("A");
  for (int i : {-1, 1, 1000}) EXPECT_THROW(Scene.Dangos(i), EListError) << i;
  EXPECT_NO_THROW(Scene.Dangos(0));
}

TEST_F(SceneTest, GroupKillKillsMembersAndAllGoInOnePurge) {
  Add("X");
  auto* group = Scene.AddNew(std::make_unique<TAdminDango>());
  Probe* m1 = group->AddNewMember(std::make_unique<Probe>("M", &Log));
  Probe* m2 = group->AddNewMember(std::make_unique<Probe>("N", &Log));
  EXPECT_EQ(m1->Admin, group);
  // Members draw their IDs from the scene's counter like other objects: X is 0, the group 1, M 2
  // and N 3.
  EXPECT_EQ(m2->ID, 3);
  EXPECT_EQ(group->MemberCount(), 2);
  EXPECT_EQ(group->Members(1), m2);
  EXPECT_THROW(group->Members(2), EListError);
  group->Kill();
  EXPECT_TRUE(m1->Dead && m2->Dead && group->Dead);
  Scene.RemoveDead();
  EXPECT_EQ(Order(), "X");
  EXPECT_EQ(Log, "~M ~N ");
}

// Members live in the scene's list and a group only refers to them, so without a scene there is
// nowhere to put one. The throw must leave no slot behind.
TEST_F(SceneTest, AGroupOutsideASceneCannotAddMembers) {
  TAdminDango group;
  EXPECT_THROW(group.AddMember(std::make_unique<Probe>("M", &Log)), std::logic_error);
  EXPECT_EQ(group.MemberCount(), 0);
}

TEST_F(SceneTest, FreedMemberLeavesAnEmptySlotAndFreedGroupReleasesItsMembers) {
  auto* group = Scene.AddNew(std::make_unique<TAdminDango>());
  Probe* m1 = group->AddNewMember(std::make_unique<Probe>("M", &Log));
  Probe* m2 = group->AddNewMember(std::make_unique<Probe>("N", &Log));
  m1->Kill();
  Scene.RemoveDead();
  EXPECT_EQ(group->MemberCount(), 2);
  // The slot is emptied and not closed up, so the indices of the other members stay as they were.
  EXPECT_EQ(group->Members(0), nullptr);
  EXPECT_EQ(group->Members(1), m2);
  group->Kill();  // skips the freed member
  EXPECT_TRUE(m2->Dead);
  m2->Dead = false;
  // Frees the group alone, without killing its members. N stays in the scene, and its Admin must
  // be cleared or it would point at a destroyed group.
  Scene.RemoveDango(group->ID);
  EXPECT_EQ(m2->Admin, nullptr);
  EXPECT_EQ(Order(), "N");
}

TEST_F(SceneTest, RemoveDeadSurvivesDestructorsThatKillAndAdd) {
  Probe* a = Add("A");
  Add("B");
  Probe* c = Add("C");
  Probe* d = Add("D");
  // A's destructor kills D (behind it) and adds E, already dead: both go in
  // the same purge because the count is read again.
  a->Kill();
  a->OnFree = [this, d] {
    d->Kill();
    Add("E")->Kill();
  };
  c->Kill();
  Scene.RemoveDead();
  // Removing C moves D into C's index, so the purge has to look at the same index again; stepping
  // on would miss D.
  EXPECT_EQ(Log, "~A ~C ~D ~E ");
  EXPECT_EQ(Order(), "B");
}

TEST_F(SceneTest, DestructorThatKillsAnEarlierObjectLeavesItForTheNextPurge) {
  Probe* a = Add("A");
  Probe* b = Add("B");
  b->Kill();
  // A stands at index 0, which the purge has already passed when B at index 1 is destroyed, so A's
  // mark is seen only by the next RemoveDead.
  b->OnFree = [a] { a->Kill(); };
  Scene.RemoveDead();
  EXPECT_EQ(Order(), "A");
  Scene.RemoveDead();
  EXPECT_EQ(Order(), "");
  EXPECT_EQ(Log, "~B ~A ");
}

TEST_F(SceneTest, DestructorMayLookUpTheSceneWhileItIsFreed) {
  Probe* a = Add("A");
  Add("B");
  a->Kill();
  a->OnFree = [this] {
    EXPECT_EQ(Scene.IndexOfId(0), -1);  // already out of the list
    EXPECT_EQ(Scene.IndexOfId(1), 0);
  };
  Scene.RemoveDead();
}

TEST_F(SceneTest, FreeAllFreesInListOrderIncludingObjectsAddedOnTheWay) {
  Probe* a = Add("A");
  Add("B");
  // C joins the list while it is being emptied, so FreeAll has to go on until the list is empty
  // and not stop after the two objects it began with.
  a->OnFree = [this] { Add("C"); };
  Scene.FreeAll();
  EXPECT_EQ(Log, "~A ~B ~C ");
  EXPECT_EQ(Scene.DangoCount(), 0);
}

TEST_F(SceneTest, QuitRequestClosesTheWindowAtTheEndOfTheTick) {
  Scene.Tick();
  EXPECT_EQ(Form.Closed, 0);
  Scene.QuitRequest = 1;
  Scene.Tick();
  EXPECT_EQ(Form.Closed, 1);
}

TEST_F(SceneTest, EffectRequestStopsAtTheFirstTaker) {
  Add("A");
  Probe* b = Add("B");
  Add("C");
  EXPECT_FALSE(Scene.RequestEffect(5, TPoint{1, 2}, 3, 4));
  EXPECT_EQ(Log, "A?5 B?5 C?5 ");
  Log.clear();
  b->TakesEffects = true;
  EXPECT_TRUE(Scene.RequestEffect(6, TPoint{}, 0, 0));
  EXPECT_EQ(Log, "A?6 B?6 ");
}

// Unlike BroadcastToAll, the plain Broadcast answers no even though A would say yes, and it leaves
// the caller's index alone.
TEST_F(SceneTest, DefaultBroadcastAndCommandAnswerNothing) {
  Probe* a = Add("A");
  a->Answer = [](int) { return true; };
  int index = 9;
  EXPECT_FALSE(Scene.Broadcast(3, index));
  EXPECT_FALSE(Scene.SendCommand("SetPlayerCount", "3", index));
  EXPECT_EQ(index, 9);
  EXPECT_FALSE(Scene.QueryPointAny(1, TPoint{}));
}

// Nothing in the game asks the scene by name or by pair: even an object that
// would say yes to both leaves the scene's answer no.
TEST_F(SceneTest, QueryByNameAndQueryAnyAnswerNoEvenWhenAnObjectWould) {
  struct Eager : TDango {
    bool MatchesName(const std::string&) override { return true; }
    bool QueryPair(int, int) override { return true; }
  };
  Scene.AddNew(std::make_unique<Eager>());
  int index = 7;
  EXPECT_FALSE(Scene.QueryByName("Gelto", index));
  EXPECT_EQ(index, 7);
  EXPECT_FALSE(Scene.QueryAny(1, 2, 3));
}

// The pass does not stop at the first yes: with answers at 1 and 3 the index ends at 3. If nobody
// answers, or the scene is empty, the caller's 42 stays.
TEST_F(SceneTest, BroadcastLeavesIndexAtTheLastAnsweringObject) {
  struct Case { std::vector<bool> answers; bool result; int index; } cases[] = {
      {{false, true, false, true, false}, true, 3},
      {{true, false, false}, true, 0},
      {{false, false}, false, 42},
      {{}, false, 42},
  };
  for (auto& c : cases) {
    Scene.FreeAll();
    for (bool yes : c.answers) Add("o")->Answer = [yes](int) { return yes; };
    int index = 42;
    EXPECT_EQ(Scene.BroadcastToAll(31, index), c.result);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(SceneTest, BroadcastAsksKilledObjectsButNotOnesAddedDuringIt) {
  std::string asked;
  Probe* a = Add("A");
  Probe* b = Add("B");
  b->Kill();
  a->Answer = [&, this](int) {
    asked += "A";
    Add("N")->Answer = [&](int) { asked += "N"; return true; };
    return false;
  };
  b->Answer = [&](int) { asked += "B"; return true; };
  int index = -1;
  EXPECT_TRUE(Scene.BroadcastToAll(1, index));
  EXPECT_EQ(asked, "AB");
  EXPECT_EQ(index, 1);
  asked.clear();
  // N, added during the first broadcast, is asked now. A adds a second N during this pass too, and
  // that one is not asked, so the result is ABN and not ABNN.
  Scene.SendToAll(30);
  EXPECT_EQ(asked, "ABN");
}

TEST_F(SceneTest, NamedCommandsCompareExactlyAndReachEveryObject) {
  Probe* a = Add("A");
  Probe* b = Add("B");
  EXPECT_TRUE(Scene.SendCommandToAll("SetPlayerCount", "3"));
  EXPECT_EQ(a->Received, "3");
  EXPECT_EQ(b->Received, "3");
  // The exact comparison is Probe's own; the test shows that the scene passes the name on with its
  // letter case unchanged.
  EXPECT_FALSE(Scene.SendCommandToAll("setplayercount", "5"));
  EXPECT_EQ(a->Received, "3");
}

TEST_F(SceneTest, HandleFindsTheObjectOnlyWhileItIsInTheScene) {
  Probe* a = Add("A");
  TDangoHandle<Probe> h(a);
  TDangoHandle<TAdminDango> wrongClass(a);
  TDangoHandle<Probe> none;
  EXPECT_EQ(h.Get(), a);
  EXPECT_EQ(h.ID(), 0);
  // A handle to an object of another class gives null, not a wrongly cast pointer.
  EXPECT_EQ(wrongClass.Get(), nullptr);
  EXPECT_EQ(none.Get(), nullptr);
  a->Kill();
  EXPECT_EQ(h.Get(), a);  // dead but not yet freed
  Scene.RemoveDead();
  // The handle must find out from the scene that the object has gone; the pointer in a is dangling
  // by now and must not be followed.
  EXPECT_EQ(h.Get(), nullptr);
}

TEST(Dango, DefaultsAndStateOperations) {
  TDango d;
  EXPECT_EQ(d.ID, -1);
  EXPECT_EQ(d.Priority, 0);
  EXPECT_EQ(d.Osara, nullptr);
  EXPECT_EQ(d.Admin, nullptr);
  EXPECT_FALSE(d.Dead);
  EXPECT_TRUE(d.Active);
  d.Deactivate();
  EXPECT_FALSE(d.Active);
  d.Activate();
  EXPECT_TRUE(d.Active);
  d.Kill();
  EXPECT_TRUE(d.Dead);
  // The base class declines each request here, so a derived class overrides only the handlers it
  // needs.
  EXPECT_FALSE(d.HandleMessage(1));
  EXPECT_FALSE(d.HandleCommand("SetPlayerCount", "3"));
  EXPECT_EQ(d.FindChips("hamon.spr"), nullptr);
  EXPECT_FALSE(d.HandleEffectRequest(1, TPoint{}, 0, 0));
}

}  // namespace
