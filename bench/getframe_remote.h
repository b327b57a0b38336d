#pragma once

// The element in the Quenvar server, for the picture hand-over benchmark: GetFrame through the server
// into the buffer it shares with the host, against GetFrame in the host's own process.

namespace bench {

// Registers the built server in a private registry, activates an element in it on the fake renderer's
// picture and waits until it delivers. False when it does not.
bool PutRemoteElementOnAir(int width, int height);
// The median and 95th percentile of a control call's round trip (get_FrameWidth), printed.
void ReportControlRoundTrip();
void TakeRemoteElementOffAir();

}  // namespace bench
