/*
 * Holds the help text as one constant string, with no logic of its own. It repeats in prose what
 * the command functions decide in code: argument forms, exit codes and the keys of the printed
 * JSON. Nothing ties the two together, so a change to an option, a key or an exit code needs the
 * same change here. Some forms are also written a second time beside their command, as the
 * one-line usage that a wrong command line prints: the grammar of "listen" is in kListenUsage, and
 * cmdUse and cmdFail each have a local kUsage, which hides this one inside those functions.
 */
#include "usage.h"

namespace tavrin::ctl {

// A raw string, so line breaks, indentation and quotes are printed just as they stand here, and a
// backslash would be too. It ends at the first closing parenthesis directly followed by a double
// quote, so the text must not contain that pair. The text starts right after the opening
// parenthesis, which keeps a blank line off the top. Numbers such as the 2000 ms timeout and the
// -100..12 dB range are plain text, not taken from constants. The second const makes the pointer
// itself constant, and such a name is private to its source unless it was declared extern before,
// so the include above matters.
const char* const kUsage =
    R"(usage: tavrin-driverctl [--socket PATH] [--typed] [--timeout MS] COMMAND [ARGS]

Inspects and drives tavrin-driverd, the stand-in audio server, through its socket
(--socket, else $TAVRIN_HAL_SOCKET, else $XDG_RUNTIME_DIR/tavrin/hal.sock, else a private
folder in the temp directory). Results are JSON on stdout. Exit status: 0 success; 1 a call
failed (its status is printed on stderr as a number and as four characters; 'stop' means no
server answered within the timeout, 2000 ms unless --timeout); 2 a wrong command line; 3 the
driver refused part of a set (a channel in use stays visible: stderr names it).

Property calls
  get OBJECT SELECTOR [QUALIFIER]   print the property's value
  set OBJECT SELECTOR VALUE         set it; VALUE is JSON. A set of mxnm, mxon, mxgn or mxmu
                                    is read back: where the driver kept other values (a gain
                                    held within -100..12 dB) it prints {"ok":true,"kept":
                                    [{"channel","value"}...]} and says so on stderr
    OBJECT     system | plugin | device:N (channel N, 1..16) | an object ID
    SELECTOR   four characters: bidp uidd gone nsrt mxnm mxon mxlv mxgn mxmu ...
    QUALIFIER  a string (the bundle ID for bidp, the device UID for uidd)
  Plain JSON numbers are converted to the property's own type: 32-bit floats for mxgn and
  mxlv, 32-bit integers for mxon and mxmu, Float64 for nsrt, UInt32 for gone, bidp, uidd.
  A typed form gives another type: {"u32":5} {"f64":2} {"n64":2} {"i32":1} {"f32":1.5};
  inside arrays {"f64":x} is a float64 number; at the top level {"n64":x} is. The float forms
  take "nan", "inf" and "-inf". Plain output shows non-finite numbers as those strings;
  --typed prints values in the typed form.

Listening (every driver)
  listen N                    channel N's listening: {"channel", "on", "level" (dB), "to" (an
                              output's name, or "default" for the desktop's default output)}
  listen N [on|off] [--to DEVICE|default] [--level DB]
                              change it (the level held within -100..12 dB, as a fader's), then
                              print it; a channel's own devices (tavrin_N) are refused
  outputs                     [{"name", "description"}]: the outputs there are to listen on

Simulation (use, signal, rate and output with the simulated driver only)
  state                       {"driver", "installed", "running", "channels": [{"channel",
                              "name", "visible", "gain", "mute", "rate", "listen", "listenLevel",
                              "listenTo", "inUse", and "signal"
                              (simulated) or "nodes" (pipewire)} x 16]}
  who [N]                     [{"channel", "programs": [{"name", "pid", "direction": "plays" or
                              "records"}]}] for every channel or channel N: the programs linked
                              to its nodes (pipewire), or named with use (simulated)
  use N on|off                a program nobody names starts using channel N's device, or every
                              program using it stops
  use N on --name NAME [--pid P] [--records]
                              the program NAME (process P) starts playing into channel N, or
                              recording from it; several may use a channel
  use N off --name NAME       the program NAME stops using channel N
  signal N LEVEL|demo|off     channel N's source: a linear peak before the fader (1.0 = full
                              scale), a moving demo programme, or silence
  rate N HZ                   channel N's device changes its rate from the device side
  output add NAME DESCRIPTION
                              an output device to listen on appears (the simulated driver
                              starts with "speakers" and "headphones"), or takes a new
                              description
  output remove NAME          and goes away; a channel listening on it keeps it chosen
  driver install|remove       install or remove the driver while the server runs
  fail SELECTOR get|set|both STATUS
                              the property fails with STATUS (a number or four characters)
  fail SELECTOR off           and stops failing
  answer SELECTOR JSON|off    gets of the property answer exactly this value (converted as for
                              set), or the real value again
  stall MS [every N]          delay every property call's answer (or every Nth) by MS
                              milliseconds; 0 ends it
  writes                      every set received since the server started, one JSON line each:
                              {"seq", "object", "selector", "value", "status"}
)";

}  // namespace tavrin::ctl
