// Every text the user sees, Spanish and English side by side. Texts with a printf placeholder
// take the channel number (%d) and, where shown, a title (%s).
#pragma once

#include "app/language.h"

namespace tavrin::ui {

// Holds the interface's wording as compile-time constants and leaves the choice of language to the
// moment a text is needed. A Text pairs two string literals, and pick hands the pair to T, which
// settles on one; constants of type const char* read the same in both languages and skip that
// step. Placeholders are still unfilled in what pick returns, so the caller formats the result,
// and it passes the same arguments whichever language came out. Both strings of a pair therefore
// need the same placeholders in the same order. The members share one type: swapped strings
// compile silently, and a missing second one leaves en null.
struct Text {
    const char* es;
    const char* en;
};

// The text in the interface language.
inline const char* pick(const Text& text) {
    // Spanish goes first, matching the order in which T is given its arguments; reversing them
    // would swap the languages everywhere at once. The result points at text that is not copied
    // here, so callers must not free or modify it.
    return T(text.es, text.en);
}

namespace text {

// Window.
inline constexpr const char* kWindowTitle = "Tavrin";
// A separate constant from kWindowTitle although the words are equal: the header's title and the
// window's can change independently.
inline constexpr const char* kTitle = "Tavrin";
// The room for this is one line, 18 high, that ends at x 620. Beside the logo it starts at 92,
// which leaves 528; without the logo it starts at 24, which leaves 596. A longer wording has to
// fit the smaller of the two.
inline constexpr Text kSubtitle{
    "Canales de audio virtuales de Korvane: cada uno es micro y altavoz a la vez.",
    "Korvane virtual audio channels: each one is a microphone and a speaker at once."};
// geometry.h gives the note a fixed frame, 860 by 32 at size 11, which is room for about two
// lines. The status line starts at y 706, just 2 below the frame's end at 704, so a longer
// translation has nowhere to grow.
inline constexpr Text kNote{
    "Los nombres se guardan al pulsar Intro o al salir del campo. Los programas que ya estaban "
    "abiertos pueden necesitar reabrirse para ver el nombre nuevo; en Ostrel y Quenby, cierra y "
    "abre la ventana del plugin.",
    "Names are saved when you press Return or leave the field. Apps that were already open may "
    "need to be reopened to see a new name; in Ostrel and Quenby, close and reopen the plugin "
    "window."};

// Column titles.
inline constexpr Text kColumnVisible{"Visible", "Visible"};
// Has very little room: the next title starts at 84 and this one at 52, so titleRoom gives 84 - 52
// - 4 = 28, not the 90 of its frame.
inline constexpr Text kColumnNumber{"#", "#"};
// The longest title. The next one starts at 330, so titleRoom compares 330 - 84 - 4 = 242 with the
// frame's 240 and the frame wins; widening the frame would gain only 2 before the next title
// limits it.
inline constexpr Text kColumnName{"Nombre (el que se ve en las videollamadas y en los plugins)",
                                  "Name (as shown in video calls and the plugins)"};
inline constexpr Text kColumnLevel{"Nivel", "Level"};
inline constexpr Text kColumnVolume{"Volumen", "Volume"};
// Room is 780 - 700 - 4 = 76, the same width as the state text under it in each strip.
inline constexpr Text kColumnState{"Estado", "State"};
inline constexpr Text kColumnRate{"Frecuencia", "Sample rate"};

// Strip.
inline constexpr const char* kNamePlaceholder = "Tavrin %d";
inline constexpr const char* kMuteTitle = "M";
inline constexpr Text kFaderTip{"Volumen de lo que sale por este canal. Doble clic: 0 dB.",
                                "Volume of what comes out of this channel. Double-click: 0 dB."};
inline constexpr Text kMuteTip{"Silenciar este canal", "Mute this channel"};
// Labels only, with no numeric rate beside them, so code that goes from a position in this list to
// a rate depends on the order: 0 is 44,1 kHz and 3 is 96 kHz. They are not Text pairs, so the
// decimal comma appears in English too.
inline constexpr const char* kRateItems[] = {"44,1 kHz", "48 kHz", "88,2 kHz", "96 kHz"};
// The dot is part of the string and takes its share of the state frame, which is 76 wide and ends
// 4 before the rate control.
inline constexpr Text kInUse{"\u25CF en uso", "\u25CF in use"};
inline constexpr Text kHidden{"oculto", "hidden"};

// A strip's context menu: listening to the channel on an output, and who uses it. %s is a
// program's or an output's name.
inline constexpr Text kListen{"Escuchar", "Listen"};
inline constexpr Text kListenOn{"Escuchar en", "Listen on"};
inline constexpr Text kDefaultOutput{"Salida predeterminada", "Default output"};
inline constexpr Text kOutputNotConnected{"%s (sin conexión)", "%s (not connected)"};
// The name is filled in first and the role follows it, so a program that both plays and records
// needs this text and kProgramRecords, one for each role.
inline constexpr Text kProgramPlays{"%s \u2014 reproduce", "%s \u2014 plays"};
inline constexpr Text kProgramRecords{"%s \u2014 graba", "%s \u2014 records"};

// Accessible names of a strip's controls, with the channel number.
inline constexpr Text kAccessibleVisible{"Canal %d visible", "Channel %d visible"};
inline constexpr Text kAccessibleName{"Canal %d nombre", "Channel %d name"};
inline constexpr Text kAccessibleLevel{"Canal %d nivel", "Channel %d level"};
inline constexpr Text kAccessibleVolume{"Canal %d volumen", "Channel %d volume"};
// The %d is the channel, not the volume: for channel 3 this reads "Channel 3 volume in dB",
// whatever the level is.
inline constexpr Text kAccessibleReadout{"Canal %d volumen en dB", "Channel %d volume in dB"};
// The button itself shows only "M", the same on every strip, so this name has to carry both the
// action and the channel: "Channel 3 mute".
inline constexpr Text kAccessibleMute{"Canal %d silencio", "Channel %d mute"};
inline constexpr Text kAccessibleState{"Canal %d estado", "Channel %d state"};
inline constexpr Text kAccessibleRate{"Canal %d frecuencia", "Channel %d sample rate"};
inline constexpr Text kAccessibleStatus{"Estado del panel", "Panel status"};
inline constexpr Text kAccessibleStripMenu{"Canal %d", "Channel %d"};

// Status line.
inline constexpr Text kDriverNotFound{
    "No encuentro el driver Tavrin. Instálalo con «instalar-Tavrin.command» (o reinicia el Mac).",
    "Tavrin driver not found. Install it (or restart the Mac)."};
// On Linux the driver is tavrin-driverd, which the user service starts at each login: there is
// no installer to run and no Mac to restart.
inline constexpr Text kDriverNotFoundLinux{
    "No encuentro el driver Tavrin. Arranca tavrin-driverd (o vuelve a iniciar sesión).",
    "Tavrin driver not found. Start tavrin-driverd (or log in again)."};
// The one this platform shows.
#if defined(__APPLE__)
inline constexpr const Text& kDriverNotFoundHere = kDriverNotFound;
#else
// Every platform other than Apple's gets the Linux wording. This is a reference, so it names the
// same object and not a copy. Whichever message is chosen must keep beginning with
// kDriverNotFoundPrefix in the same language; rewording the start of one without the prefix would
// break any comparison made with it.
inline constexpr const Text& kDriverNotFoundHere = kDriverNotFoundLinux;
#endif
// What both begin with.
inline constexpr Text kDriverNotFoundPrefix{"No encuentro", "Tavrin driver not"};
// Status messages share one line, 860 wide and 18 high at size 12, so they contain no line break.
inline constexpr Text kMuted{"Canal %d en silencio.", "Channel %d muted."};
inline constexpr Text kUnmuted{"Canal %d con sonido.", "Channel %d unmuted."};
inline constexpr Text kVolumeFailed{
    "No se pudo cambiar el volumen (¿driver antiguo? reinstala Tavrin).",
    "Couldn't change the volume (old driver? reinstall Tavrin)."};
inline constexpr Text kNamesSaved{"Nombres guardados.", "Names saved."};
// Here %d is an error number, not a channel: the names are saved together, so the message singles
// out no strip.
inline constexpr Text kNamesFailed{"No se pudieron guardar los nombres (error %d).",
                                   "Couldn't save the names (error %d)."};
inline constexpr Text kChannelVisible{"Canal %d visible.", "Channel %d visible."};
inline constexpr Text kChannelHidden{
    "Canal %d oculto: ya no sale en los programas ni en las videollamadas.",
    "Channel %d hidden: it no longer shows up in apps or video calls."};
// Explains why a channel stays visible, and so takes the place of kChannelHidden, which would
// announce a change that did not happen.
inline constexpr Text kChannelInUse{
    "El canal %d está en uso: ciérralo en el programa que lo usa antes de ocultarlo.",
    "Channel %d is in use: close it in the app using it before hiding it."};
// Takes the channel first and then the rate as text, for example 3 and "48 kHz", giving "Channel 3
// at 48 kHz."
inline constexpr Text kRateSet{"Canal %d a %s.", "Channel %d at %s."};
inline constexpr Text kRateFailed{"No se pudo cambiar la frecuencia del canal %d.",
                                  "Couldn't change channel %d's sample rate."};
inline constexpr Text kListening{"Escuchando el canal %d.", "Listening to channel %d."};
inline constexpr Text kNotListening{"Ya no se escucha el canal %d.",
                                    "No longer listening to channel %d."};
// %s is the output chosen, as the menu shows it.
inline constexpr Text kListenOutputChosen{"Canal %d: escuchar en «%s».",
                                          "Channel %d: listen on \u201C%s\u201D."};
inline constexpr Text kListenFailed{"No se pudo cambiar la escucha del canal %d.",
                                    "Couldn't change listening on channel %d."};

// Menus.
inline constexpr const char* kAppMenu = "Tavrin";
inline constexpr Text kAbout{"Acerca de Tavrin", "About Tavrin"};
// The ellipsis signals that the item asks before acting; kUninstallQuestion and its warning are
// that step.
inline constexpr Text kUninstallItem{"Desinstalar Tavrin\u2026", "Uninstall Tavrin\u2026"};
inline constexpr Text kQuit{"Salir de Tavrin", "Quit Tavrin"};
// In a Qt menu an & marks the next letter as the keyboard mnemonic. None of these labels has one,
// and a literal ampersand would have to be written as &&.
inline constexpr Text kEditMenu{"Edición", "Edit"};
inline constexpr Text kUndo{"Deshacer", "Undo"};
inline constexpr Text kCut{"Cortar", "Cut"};
inline constexpr Text kCopy{"Copiar", "Copy"};
inline constexpr Text kPaste{"Pegar", "Paste"};
inline constexpr Text kSelectAll{"Seleccionar todo", "Select All"};

// About box.
inline constexpr const char* kVersion = "0.6";
// Filled with kVersion it reads "Tavrin 0.6", so a new version number is changed in that constant
// alone.
inline constexpr const char* kAboutTitle = "Tavrin %s";
// The channel count is written out here and again in the three uninstall warnings, in both
// languages. It is not derived from a constant, so a different count means editing each of them.
inline constexpr Text kAboutText{
    "Korvane\n16 canales de audio virtuales. Usa Ostrel para mandar una pista del DAW a un canal "
    "y Quenby para traer a una pista lo que llega a un canal.",
    "Korvane\n16 virtual audio channels. Use Ostrel to send a DAW track to a channel and Quenby "
    "to bring what arrives at a channel into a track."};

// Uninstall.
inline constexpr Text kUninstallQuestion{"¿Desinstalar Tavrin?", "Uninstall Tavrin?"};
inline constexpr Text kUninstallWarning{
    "Se quitan el driver (los 16 canales), esta app y el plugin Quenby, y se reinicia el audio "
    "del Mac (unos segundos sin sonido). Ostrel se queda: va con Harlix.\n\nEl Mac te pedirá tu "
    "contraseña.",
    "This removes the driver (all 16 channels), this app and the Quenby plugin, and restarts the "
    "Mac's audio (a few seconds of silence). Ostrel stays: it comes with Harlix.\n\nThe Mac will "
    "ask for your password."};
// On Linux: no plug-in is installed there, and the audio server is not restarted; the driver
// is this user's tavrin-driverd. The password is the administrator's, asked by the system, and
// none is asked when Tavrin is installed in a folder of the user's own.
inline constexpr Text kUninstallWarningLinux{
    "Se quitan el driver (los 16 canales), esta app y tavrin-driverctl, y se detiene tu "
    "tavrin-driverd.\n\nEl sistema te pedirá la contraseña del administrador.",
    "This removes the driver (all 16 channels), this app and tavrin-driverctl, and stops your "
    "tavrin-driverd.\n\nThe system will ask for the administrator's password."};
// Differs from kUninstallWarningLinux only in its last paragraph. The choice between them must
// follow where Tavrin is installed, or the user is told the wrong thing about the password prompt.
inline constexpr Text kUninstallWarningLinuxOwn{
    "Se quitan el driver (los 16 canales), esta app y tavrin-driverctl, y se detiene tu "
    "tavrin-driverd.\n\nNo hace falta contraseña: Tavrin está instalado en una carpeta tuya.",
    "This removes the driver (all 16 channels), this app and tavrin-driverctl, and stops your "
    "tavrin-driverd.\n\nNo password is needed: Tavrin is installed in a folder of yours."};
inline constexpr Text kUninstallConfirm{"Desinstalar", "Uninstall"};
inline constexpr Text kCancel{"Cancelar", "Cancel"};
inline constexpr Text kUninstallCancelled{"Desinstalación cancelada.", "Uninstall cancelled."};
inline constexpr Text kUninstalled{"Tavrin desinstalado.", "Tavrin uninstalled."};
// Mentions restarting the Mac, so it suits only that platform. There is no alias here like
// kDriverNotFoundHere: the code that shows the advice chooses between this and
// kUninstalledAdviceLinux.
inline constexpr Text kUninstalledAdvice{
    "Si algún programa aún muestra los canales, reinícialo (o reinicia el Mac).",
    "If an app still shows the channels, restart it (or restart the Mac)."};
inline constexpr Text kUninstalledAdviceLinux{
    "Si algún programa aún muestra los canales, reinícialo.",
    "If an app still shows the channels, restart it."};
// In the confirmation's place when the panel runs from the folder it was built in.
inline constexpr Text kNothingInstalled{"No hay nada que desinstalar.", "Nothing to uninstall."};
inline constexpr Text kNothingInstalledAdvice{
    "Este Tavrin se ejecuta desde la carpeta donde se compiló: no está instalado, así que no se "
    "quita nada. Borra la carpeta cuando ya no la necesites.",
    "This Tavrin runs from the folder it was built in: it isn't installed, so nothing is "
    "removed. Delete the folder when you no longer need it."};
// Status line, when the uninstall did not remove everything; %s is a path.
inline constexpr Text kUninstallPackageFailed{
    "No se pudo desinstalar Tavrin: el gestor de paquetes no quitó el paquete tavrin.",
    "Couldn't uninstall Tavrin: the package manager didn't remove the tavrin package."};
inline constexpr Text kUninstallFileFailed{"No se pudo desinstalar Tavrin: %s sigue ahí.",
                                           "Couldn't uninstall Tavrin: %s is still there."};
// The path comes before the number, and the number counts the files besides the one named: with
// three left, it takes one path and 2. With a single file left, kUninstallFileFailed fits instead,
// as this would say "0 more".
inline constexpr Text kUninstallFilesFailed{
    "No se pudo desinstalar Tavrin: %s y %d más siguen ahí.",
    "Couldn't uninstall Tavrin: %s and %d more are still there."};
inline constexpr Text kUninstallListUnreadable{
    "No se pudo desinstalar Tavrin: no se puede leer su lista de archivos instalados (%s).",
    "Couldn't uninstall Tavrin: its list of installed files (%s) can't be read."};
// A partial success, so it does not open with "Couldn't uninstall" like the failures above:
// deleting a program's file on Linux does not end a process already running from it.
inline constexpr Text kUninstallDriverRunning{
    "Los archivos de Tavrin se quitaron, pero tavrin-driverd sigue en marcha: detenlo o cierra "
    "la sesión.",
    "Tavrin's files are removed, but tavrin-driverd is still running: stop it or log out."};

}  // namespace text
}  // namespace tavrin::ui
