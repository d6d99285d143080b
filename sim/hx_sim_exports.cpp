// placeholder until the simulator lands
extern "C" int hx_sim_placeholder() { return 0; }
