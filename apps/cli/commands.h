// The sub-commands of `sigarbor`; each describes its options to the one
// parser of options.h.
#ifndef SIGARBOR_APPS_COMMANDS_H
#define SIGARBOR_APPS_COMMANDS_H

int CmdCluster(int argc, char **argv);
int CmdSeparability(int argc, char **argv);
int CmdEdit(int argc, char **argv);
int CmdRender(int argc, char **argv);
int CmdConvert(int argc, char **argv);
int CmdTrain(int argc, char **argv);
int CmdMerge(int argc, char **argv);

#endif
