// Placeholder: the online score submission lands here.
#include "game/Vexolt2.h"

CaptureNetHighscore::CaptureNetHighscore() : code{}, message{} {}
CaptureNetHighscore::~CaptureNetHighscore() {}
void CaptureNetHighscore::OnNetMessage(int32_t, int32_t, int32_t, unsigned char*) {}
void CaptureNetHighscore::PrepareSubmit(unsigned char t, const char*) { table = t; status = SUBMIT_READY; }
void CaptureNetHighscore::SubmitScore(MAINDATA* data) { maindata = data; SetError("Not built"); }
void CaptureNetHighscore::SetError(const char*) { status = SUBMIT_FAILED; }
