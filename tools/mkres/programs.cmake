# Placeholder until the resource tool lands: the target the game depends on.
add_custom_target(vexolt2-res)
