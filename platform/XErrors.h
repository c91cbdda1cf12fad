#pragma once
// Requests the X server refuses. A window that has just gone (its manager
// restarting), a focus the server will not give, a context the graphics
// driver cannot make: none of these is a reason to stop playing. Only for
// the window code on X.

struct _XDisplay;

namespace platform {

// From now on a protocol error on any of the program's X connections is said
// on standard error in one line, once for each kind of error and request,
// and play goes on. What the refusal then makes fail (no renderer, say)
// fails on its own terms; a connection that breaks stays fatal
// (WatchXConnection). A process forked from this one (the message box's)
// says nothing of what is refused to it: it is not the game.
void WatchXProtocolErrors();

// Learns the display's extensions by their request numbers, so that a
// refusal names its request (request 150.3 is GLX's X_GLXCreateContext,
// which fails where the graphics driver is short of memory). For the video
// library's display, as soon as it is open: the names cannot be asked for
// while a refusal is being said. Two waits on the server, however many
// extensions it has.
void NameXExtensions(_XDisplay* Dpy);

// The game's own window, Win on Dpy. Another client may destroy it (a
// broken manager destroying its frame takes the window with it): a refusal
// that names it as no window, or XWindowDestroyed, marks it gone, and from
// then on nothing more is said of what that display refuses (what the game
// still asks about its window as it closes is refused, every bit of it).
void WatchXWindow(_XDisplay* Dpy, unsigned long Win);
// The server said the window watched was destroyed.
void XWindowDestroyed();
bool XWindowGone();

// While one lives, the errors of the requests made on Dpy from its making
// on are the maker's: they are counted, not said. For queries of windows
// that are not the game's own (a manager's frame, its check window), which
// may go at any moment. Traps nest: an error belongs to the innermost trap
// that was made before its request. Each waits for the server's answer to
// what was asked in it before it ends (and before Caught answers), so a
// refusal of a request that has no reply is the trap's too. On the thread
// that uses the display; each thread has traps of its own.
class XErrorTrap {
 public:
  explicit XErrorTrap(_XDisplay* Dpy);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // A request made meanwhile was refused.
  bool Caught() const;

 private:
  friend struct XErrorTraps;
  _XDisplay* FDpy;
  unsigned long FFirst;  // the serial of the first request that is the trap's
  int FCaught = 0;
  XErrorTrap* FOuter;    // the trap this one was made inside, if any
};

}  // namespace platform
