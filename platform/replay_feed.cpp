#include "platform/platform.h"

namespace {

Session replayed;
SessionPlayer player;
bool replaying = false;

} // namespace

void replay_session(Session& session)
{
    replayed.swap(session);
    start_playing(player, replayed);
    replaying = true;
}

void feed_replay(uint32_t now)
{
    if (replaying)
        hold_contacts(SOURCE_REPLAY, play_frame(player, now));
}

bool replay_going()
{
    return replaying && player.next < replayed.size();
}

const Session& replayed_session()
{
    return replayed;
}
