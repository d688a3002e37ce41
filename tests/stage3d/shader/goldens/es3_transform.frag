#version 300 es
out mediump vec4 FragColor;
uniform highp vec4 fc0;
mediump vec4 t0 = vec4(0.0);
in mediump vec4 v0;
uniform sampler2D s0;
void main() {
t0=vec4(texture(s0,vec2(v0),float(-1.000000)));
FragColor=vec4(t0 * fc0);
}